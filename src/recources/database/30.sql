-- A learning session reads its lessons' cards from this index alone, already
-- in their order, the card id last. It serves every search the index on
-- lesson and deleted served, which it replaces.
CREATE INDEX KVFileCard_lesson_order ON KVFileCard (fk_lesson_filecard, deleted, orderID);
DROP INDEX KVFileCard_lesson_deleted;
