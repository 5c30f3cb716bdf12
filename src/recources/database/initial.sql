-- The first schema of a user database. Later versions follow in 1.sql, 2.sql, ...
-- Columns stand in the order the data access objects read whole rows.
CREATE TABLE users (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	uuid TEXT NOT NULL,
	username TEXT NOT NULL,
	password TEXT,
	cloudID TEXT,
	lastModified INTEGER,
	deleted INTEGER DEFAULT 0,
	changed INTEGER DEFAULT 0
);
CREATE TABLE options (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	key TEXT NOT NULL UNIQUE,
	value TEXT,
	lastModified INTEGER,
	changed INTEGER DEFAULT 0
);
CREATE TABLE KVCategory (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	title TEXT,
	isDeletable INTEGER DEFAULT 1,
	fk_user INTEGER,
	cloudID INTEGER DEFAULT 0,
	reserved TEXT,
	object_changed_timestamp INTEGER,
	deleted INTEGER DEFAULT 0,
	changed INTEGER DEFAULT 0
);
CREATE TABLE KVLesson (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	orderID INTEGER,
	title TEXT,
	fk_category INTEGER,
	fk_parent_lesson INTEGER,
	cloudID INTEGER DEFAULT 0,
	reserved TEXT,
	object_changed_timestamp INTEGER,
	deleted INTEGER DEFAULT 0,
	changed INTEGER DEFAULT 0
);
CREATE TABLE KVFileCard (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	orderID INTEGER,
	cardType INTEGER,
	title TEXT,
	question TEXT,
	answer TEXT,
	crib TEXT,
	fk_lesson_filecard INTEGER,
	timestamp TEXT,
	plain_question TEXT,
	plain_answer TEXT,
	plain_crib TEXT,
	cloudID INTEGER,
	object_changed_timestamp INTEGER,
	deleted INTEGER DEFAULT 0,
	changed INTEGER DEFAULT 0,
	shared INTEGER DEFAULT 0,
	isShareable BOOLEAN DEFAULT 0
);
CREATE TABLE KVFileCardMC (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	file_id INTEGER,
	checkbox BOOLEAN DEFAULT 0,
	answer TEXT,
	explanation TEXT,
	plain_answer TEXT,
	plain_explanation TEXT
);
CREATE TABLE KVMedia (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	data BLOB,
	type INTEGER,
	cloudID INTEGER DEFAULT 0,
	reserved TEXT,
	object_changed_timestamp INTEGER,
	deleted INTEGER DEFAULT 0,
	changed INTEGER DEFAULT 0,
	mediaName TEXT,
	fk_filecard INTEGER,
	originalMediaName TEXT
);
CREATE TABLE KVFilecard_Media (
	id_file INTEGER,
	id_media INTEGER
);
CREATE TABLE KVFilecardLearningMethod (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	fk_filecard INTEGER,
	currentBox INTEGER DEFAULT 1,
	lastLearned TEXT,
	fk_learning_method_id INTEGER,
	active BOOLEAN DEFAULT 0,
	cloudID INTEGER DEFAULT 0,
	object_changed_timestamp INTEGER,
	deleted INTEGER DEFAULT 0,
	changed INTEGER DEFAULT 0
);
CREATE TABLE KVFilecardStatistics (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	fk_filecard INTEGER,
	rightCount INTEGER DEFAULT 0,
	wrongCount INTEGER DEFAULT 0,
	hardwareID TEXT,
	filecardCloudID INTEGER DEFAULT 0,
	object_changed_timestamp INTEGER,
	deleted INTEGER DEFAULT 0,
	changed INTEGER DEFAULT 0
);
-- Learning history: one row per day, learn method, device and exam.
CREATE TABLE KVLearningHistory (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	fk_user INTEGER,
	durationSecs INTEGER DEFAULT 0,
	rightAnswers INTEGER DEFAULT 0,
	wrongAnswers INTEGER DEFAULT 0,
	numberOfCardsViewed INTEGER DEFAULT 0,
	dateTimestamp INTEGER,
	cardsInBox1 INTEGER DEFAULT 0,
	cardsInBox2 INTEGER DEFAULT 0,
	cardsInBox3 INTEGER DEFAULT 0,
	cardsInBox4 INTEGER DEFAULT 0,
	cardsInBox5 INTEGER DEFAULT 0,
	cardsInBox6 INTEGER DEFAULT 0,
	factorOfSuccess REAL DEFAULT 0,
	fk_learning_method_id INTEGER,
	cloudID INTEGER DEFAULT 0,
	object_changed_timestamp INTEGER,
	deleted INTEGER DEFAULT 0,
	changed INTEGER DEFAULT 0,
	deviceID TEXT,
	exam INTEGER DEFAULT 0,
	durationInMs INTEGER DEFAULT 0
);
CREATE INDEX KVLearningHistory_day ON KVLearningHistory (fk_learning_method_id, deviceID, dateTimestamp);
