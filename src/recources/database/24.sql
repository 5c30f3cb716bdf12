-- A server address kept with the account.
CREATE TABLE server_url (
	id INTEGER PRIMARY KEY,
	url TEXT
);
