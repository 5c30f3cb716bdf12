-- The lesson identifier of an imported file.
ALTER TABLE KVLesson ADD COLUMN userLessonID TEXT;
