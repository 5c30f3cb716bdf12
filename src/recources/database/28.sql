-- One row per event name: earlier duplicates are merged into the newest row.
DELETE FROM local_events WHERE id NOT IN (SELECT max(id) FROM local_events GROUP BY event);
CREATE UNIQUE INDEX local_events_event ON local_events (event);
CREATE INDEX news_language ON news (language, creationDate);

-- The answer log, kept until it is uploaded.
CREATE TABLE KVAnswerStatistics (
	uuid TEXT PRIMARY KEY,
	filecardCloudID INTEGER DEFAULT 0,
	fk_filecard INTEGER,
	rightAnswered INTEGER DEFAULT 0,
	learningMethodId INTEGER,
	currentBox INTEGER,
	hardwareID TEXT,
	startTime INTEGER,
	answerTime INTEGER
);
CREATE INDEX KVAnswerStatistics_card ON KVAnswerStatistics (fk_filecard);
-- Objects the server rejected; they are never uploaded again.
CREATE TABLE KVSyncBlacklist (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	object_type TEXT NOT NULL,
	local_object_id INTEGER NOT NULL,
	comment TEXT,
	UNIQUE (object_type, local_object_id)
);
-- Box counts run after every answer: states by method and box, with the card
-- in the index so that the count needs no table rows.
CREATE INDEX KVFilecardLearningMethod_method_box ON KVFilecardLearningMethod (fk_learning_method_id, currentBox, fk_filecard);
-- The count of the day's answers, also after every answer, reads only the
-- states learned on that day.
CREATE INDEX KVFilecardLearningMethod_method_learned ON KVFilecardLearningMethod (fk_learning_method_id, lastLearned, currentBox, fk_filecard);
-- A lesson's card count runs on every draw: answered from the index alone.
CREATE INDEX KVFileCard_lesson_deleted ON KVFileCard (fk_lesson_filecard, deleted);
