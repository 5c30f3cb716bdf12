-- News items from the server, kept for the home view.
CREATE TABLE news (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	cloudID INTEGER,
	body TEXT,
	creationDate TEXT,
	language TEXT,
	title TEXT
);
