-- The sync marks: the server time up to which the user's data were exchanged.
-- Rows are only added; the one with the highest id is the current mark.
CREATE TABLE KVSynchronization (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	timestamp TEXT,
	comment TEXT
);
