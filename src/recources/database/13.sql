-- How cloze cards are presented.
ALTER TABLE KVFileCard ADD COLUMN displayType INTEGER DEFAULT 0;
ALTER TABLE KVFileCard ADD COLUMN pretendPossibleAnswers INTEGER DEFAULT 0;
