-- Notes of the learner's card data.
CREATE TABLE KVFilecardUserdataNote (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	cloudID INTEGER DEFAULT 0,
	object_changed_timestamp INTEGER,
	deleted INTEGER DEFAULT 0,
	changed INTEGER DEFAULT 0,
	note TEXT,
	orderID INTEGER DEFAULT 0,
	fk_userdata INTEGER
);
