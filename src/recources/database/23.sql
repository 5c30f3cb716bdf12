-- The last downloaded texts of the legal documents.
CREATE TABLE legal_documents (
	language INTEGER,
	type INTEGER,
	document TEXT
);
