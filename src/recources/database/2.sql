-- Whether the account has been confirmed with the server.
ALTER TABLE users ADD COLUMN confirmed INTEGER DEFAULT 0;
