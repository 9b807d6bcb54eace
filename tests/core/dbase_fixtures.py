"""dBase fixtures for the reader's tests, written and read by Debian's python3-dbf and
python3-dbfread (run with /usr/bin/python3, where Debian installs them).

  dbase_fixtures.py make FOLDER   writes the dBase III tables with memos of the cross-check
  dbase_fixtures.py dump FILE     prints FILE's records as read by dbfread, as JSON

dbfread quirks the dump allows for:
  - it reads language driver 0 as ASCII; that byte means Windows-1252 to us (as to the BDE under
    Windows), so such tables are read as cp1252;
  - it takes every dBase IV memo block as 512 bytes long, and reads the length of a memo's block
    mark as the text's length although it counts the 8 bytes of the mark too: the text comes
    with up to 8 bytes of the block's padding, which are cut off here.
"""
import datetime
import json
import sys
import warnings

warnings.simplefilter('ignore')

LONG_MEMO = ''.join('Line %03d of a memo that runs over two blocks.\r\n' % i for i in range(16))


def make(folder):
    import dbf
    spec = 'F0 N(10,0); FILTER C(10); TITLE C(30); PRICE N(8,2); ADDED D; ACTIVE L; NOTES M'
    rows437 = [
        (1, 'A', 'Café Drill', 12.5, datetime.date(2024, 5, 3), True, 'short memo'),
        (2, 'B', 'Müller Saw', 100, None, False, LONG_MEMO),
        (3, 'C', 'Deleted row', 1, None, None, 'gone'),
        (4, '', 'Ñandú Façade', -7.25, datetime.date(1999, 12, 31), None, ''),
        (150, 'X', 'Zebra', 150, datetime.date(2001, 1, 2), True, 'über'),
    ]
    rows1252 = [
        (1, 'A', '€uro Œuvre', 0.5, datetime.date(2020, 2, 29), True, 'naïve “quote”'),
        (2, 'B', 'Plain', 99.99, None, False, LONG_MEMO),
    ]
    for name, codepage, rows, deleted in (('items437', 'cp437', rows437, [2]),
                                          ('items1252', 'cp1252', rows1252, [])):
        table = dbf.Table('%s/%s.dbf' % (folder, name), spec, dbf_type='db3', codepage=codepage)
        table.open(dbf.READ_WRITE)
        for row in rows:
            table.append(row)
        for index in deleted:
            with table[index] as record:
                dbf.delete(record)
        table.close()


def dump(path):
    import dbfread
    with open(path, 'rb') as f:
        head = f.read(32)
    version, driver = head[0], head[29]
    table = dbfread.DBF(path, encoding='cp1252' if driver == 0 else None, char_decode_errors='strict')
    dbase4_memo = version in (0x8B, 0xCB, 0x8E, 0x7B)

    def plain(field, value):
        if isinstance(value, datetime.date):
            return value.isoformat()
        if field.type == 'M' and dbase4_memo and isinstance(value, str):
            return value.rstrip('\x00')
        if isinstance(value, bytes):
            return value.decode('latin-1')
        return value

    records = [[plain(f, r[f.name]) for f in table.fields] for r in table]
    print(json.dumps({'fields': [f.name for f in table.fields],
                      'types': [f.type for f in table.fields],
                      'records': records,
                      'deleted': len(list(table.deleted))}))


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    elif sys.argv[1] == 'dump':
        dump(sys.argv[2])
    else:
        sys.exit('usage: dbase_fixtures.py make FOLDER | dump FILE')
