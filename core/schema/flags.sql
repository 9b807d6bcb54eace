-- The mark of the flag upgrade: its existence (never a value) tells the program that the
-- borrower flag columns have their current type.

ALTER TABLE OPTIONS ADD IS_CONVERTED VARCHAR( 1) CHARACTER SET UTF8  COLLATE UTF8;
