-- How many multiple-choice answers a learner may select.
ALTER TABLE KVFileCard ADD COLUMN maxAllowedMCAnswer INTEGER DEFAULT 0;
