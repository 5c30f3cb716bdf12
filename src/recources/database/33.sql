-- The card table sorts a lesson by its questions: this index holds the
-- plain questions of each lesson's cards, so that the sort reads them from
-- the index alone instead of every card's row with its sides.
CREATE INDEX KVFileCard_lesson_plain_question ON KVFileCard (fk_lesson_filecard, deleted, plain_question);
