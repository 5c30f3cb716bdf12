-- The last synchronisation attempt, in milliseconds since 1970 (UTC).
ALTER TABLE users ADD COLUMN lastSyncTry INTEGER DEFAULT 0;
