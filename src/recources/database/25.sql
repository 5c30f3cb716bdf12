-- Cards are read by lesson, learning states by card and method.
CREATE INDEX KVFileCard_lesson ON KVFileCard (fk_lesson_filecard);
CREATE INDEX KVFilecardLearningMethod_card ON KVFilecardLearningMethod (fk_filecard, fk_learning_method_id);
CREATE INDEX KVFilecardStatistics_card ON KVFilecardStatistics (fk_filecard);
