#pragma once
// Runs extraction scripts over small input files written into a temporary folder.
#include <QByteArray>
#include <QFile>
#include <QMap>

#include "items/model/script.h"
#include "support/temp_dir.h"

class ScriptTest : public testsupport::TempDirTest {
protected:
    TScript script_;

    // Writes the script and the input and points the interpreter at them.
    void Use(const QByteArray &script, const QByteArray &input)
    {
        // New files rather than emptied ones: the file system flushes a file emptied and
        // rewritten when it is closed, which slows a test that writes thousands.
        QFile::remove(Path() + "script.txt");
        QFile::remove(Path() + "result.htm");
        script_.ScriptFile = WriteFile("script.txt", script);
        script_.InputFile = WriteFile("result.htm", input);
    }

    // Forgets what outlives runs (the open input, the stop text, the bookmark).
    void Reset()
    {
        script_.CloseInput();
        script_.FindUntil.clear();
        script_.ClearBookmark();
    }

    // One run of script over input; the values by name afterwards.
    QMap<QString, QByteArray> RunOnce(const QByteArray &script, const QByteArray &input = "")
    {
        Use(script, input);
        script_.Process();
        return Values();
    }

    QMap<QString, QByteArray> Values() const
    {
        QMap<QString, QByteArray> values;
        for (int i = 0; i < script_.VariableNames.size(); ++i)
            if (!values.contains(script_.VariableNames[i]))
                values.insert(script_.VariableNames[i], script_.VariableValues[i]);
        return values;
    }

    // Every run of the record loop: the values of each run, at most maxRecords of them (a loop
    // that would go on is aborted there and reported by the count).
    QList<QMap<QString, QByteArray>> Records(int maxRecords = 1000)
    {
        QList<QMap<QString, QByteArray>> records;
        RunRecordLoop(script_, [&] {
            records.append(Values());
            return records.size() < maxRecords;
        });
        return records;
    }
};
