-- Typed answers may be compared case-sensitively.
ALTER TABLE KVFileCard ADD COLUMN casesensitive INTEGER DEFAULT 0;
