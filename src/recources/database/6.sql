-- One-time reminders and orders for a full synchronisation.
CREATE TABLE local_events (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	event TEXT NOT NULL,
	processedDate TEXT,
	processed INTEGER DEFAULT 0
);
