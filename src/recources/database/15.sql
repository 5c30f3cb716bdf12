-- Media of multimedia lessons, and the state of media during a download.
ALTER TABLE KVMedia ADD COLUMN fk_lesson INTEGER DEFAULT 0;
ALTER TABLE KVMedia ADD COLUMN internalMediaState INTEGER DEFAULT -1;
