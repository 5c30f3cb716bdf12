-- Commercial categories.
ALTER TABLE KVCategory ADD COLUMN commercial BOOLEAN DEFAULT 0;
