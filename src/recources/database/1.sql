-- The computers an account was set up on.
CREATE TABLE devices (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	hardwareID TEXT NOT NULL UNIQUE
);
