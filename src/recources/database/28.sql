-- One row per event name: earlier duplicates are merged into the newest row.
DELETE FROM local_events WHERE id NOT IN (SELECT max(id) FROM local_events GROUP BY event);
CREATE UNIQUE INDEX local_events_event ON local_events (event);
CREATE INDEX news_language ON news (language, creationDate);
