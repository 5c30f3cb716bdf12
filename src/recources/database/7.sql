-- The lessons chosen for learning, per category and learn method.
CREATE TABLE KVLearnSelection (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	fk_learning_method INTEGER,
	fk_category INTEGER,
	object_changed_timestamp INTEGER,
	changed INTEGER DEFAULT 0,
	deleted INTEGER DEFAULT 0,
	cloudID INTEGER
);
CREATE TABLE KVLearnSelection_Lesson (
	fk_learn_selection INTEGER,
	fk_lesson INTEGER
);
