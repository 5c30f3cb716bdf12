-- Options and gaps are read by card; lessons by category and parent.
CREATE INDEX KVFileCardMC_card ON KVFileCardMC (file_id);
CREATE INDEX KVAnswerInputItem_card ON KVAnswerInputItem (fk_filecard);
CREATE INDEX KVLesson_category ON KVLesson (fk_category, fk_parent_lesson);
CREATE INDEX KVLearnSelection_Lesson_selection ON KVLearnSelection_Lesson (fk_learn_selection);
