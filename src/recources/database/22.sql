-- The legal documents the user has confirmed.
CREATE TABLE legal_confirmations (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	userUuid TEXT,
	legalVersion INTEGER,
	accepted INTEGER DEFAULT 0,
	confirmed INTEGER DEFAULT 0
);
