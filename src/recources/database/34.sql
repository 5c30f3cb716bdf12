-- A learning session starts by reading the learning state of every card of
-- its lessons under one method. This index holds those states whole, so the
-- start reads them from it alone, without a row of the state table.
CREATE INDEX KVFilecardLearningMethod_method_card_state ON KVFilecardLearningMethod (fk_learning_method_id, fk_filecard, currentBox, lastLearned, active);
