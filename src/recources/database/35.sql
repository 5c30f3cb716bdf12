-- The due counts and the card search read rows not deleted only. Keeping just
-- those in their indexes lets marking a row deleted take its entry out
-- instead of moving it, which cuts what a lesson's deletion does to them.
CREATE INDEX KVFilecardLearningMethod_method_learned_live ON KVFilecardLearningMethod (fk_learning_method_id, lastLearned, currentBox, fk_filecard, deleted) WHERE deleted = 0;
DROP INDEX KVFilecardLearningMethod_method_learned_deleted;
DROP INDEX KVFileCard_search;
CREATE INDEX KVFileCard_search ON KVFileCard (fk_lesson_filecard, deleted, plain_question, plain_answer, plain_crib) WHERE deleted = 0;
