-- The gaps of cloze cards.
CREATE TABLE KVAnswerInputItem (
	answer TEXT,
	belongsTo TEXT,
	uuid TEXT,
	orderID INTEGER,
	fk_filecard INTEGER
);
