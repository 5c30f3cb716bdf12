-- The search compares the plain texts of cards and of their options. These
-- indexes hold those texts beside the card's lesson and deleted flag (the
-- option's card), so that a search reads them alone, not the card rows with
-- their sides. The index of the options on their card alone stays: it reads
-- a card's options in their order.
CREATE INDEX KVFileCard_search ON KVFileCard (fk_lesson_filecard, deleted, plain_question, plain_answer, plain_crib);
CREATE INDEX KVFileCardMC_search ON KVFileCardMC (file_id, plain_answer, plain_explanation);
