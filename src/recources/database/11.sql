-- The user's own card identifier, which matches cards on a re-import.
ALTER TABLE KVFileCard ADD COLUMN userCardID TEXT;
