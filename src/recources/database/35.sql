-- The due counts read the states not deleted only. Keeping just those in
-- their index lets marking a state deleted take its entry out instead of
-- moving it, which halves what a lesson's deletion does to the index.
CREATE INDEX KVFilecardLearningMethod_method_learned_live ON KVFilecardLearningMethod (fk_learning_method_id, lastLearned, currentBox, fk_filecard, deleted) WHERE deleted = 0;
DROP INDEX KVFilecardLearningMethod_method_learned_deleted;
