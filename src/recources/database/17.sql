-- Lessons that stand for one medium.
ALTER TABLE KVLesson ADD COLUMN isMultimedia BOOLEAN DEFAULT 0;
ALTER TABLE KVLesson ADD COLUMN mediaName TEXT;
