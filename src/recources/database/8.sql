-- The learner's own data of a card.
CREATE TABLE KVFilecardUserdata (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	cloudID INTEGER DEFAULT 0,
	object_changed_timestamp INTEGER,
	deleted INTEGER DEFAULT 0,
	changed INTEGER DEFAULT 0,
	favourite BOOLEAN DEFAULT 0,
	fk_filecard INTEGER
);
