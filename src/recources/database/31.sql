-- The home view's count of due cards reads the long-time states with their
-- deleted flag from this index alone. It serves every query the index without
-- the flag served, which it replaces.
CREATE INDEX KVFilecardLearningMethod_method_learned_deleted ON KVFilecardLearningMethod (fk_learning_method_id, lastLearned, currentBox, fk_filecard, deleted);
DROP INDEX KVFilecardLearningMethod_method_learned;
