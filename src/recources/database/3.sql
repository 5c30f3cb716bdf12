-- The account holder's name.
ALTER TABLE users ADD COLUMN firstname TEXT;
ALTER TABLE users ADD COLUMN lastname TEXT;
