-- Learn groups and their exams.
ALTER TABLE KVLesson ADD COLUMN learngroupexam INTEGER DEFAULT 0;
ALTER TABLE KVLesson ADD COLUMN learngroup INTEGER DEFAULT 0;
