-- The category identifier of an imported file, and exam categories.
ALTER TABLE KVCategory ADD COLUMN userCategoryID TEXT;
ALTER TABLE KVCategory ADD COLUMN exam BOOLEAN DEFAULT 0;
