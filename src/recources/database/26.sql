-- Media are read by card and by name, user data by card, notes by user data.
CREATE INDEX KVMedia_card ON KVMedia (fk_filecard);
CREATE INDEX KVMedia_name ON KVMedia (mediaName);
CREATE INDEX KVFilecardUserdata_card ON KVFilecardUserdata (fk_filecard);
CREATE INDEX KVFilecardUserdataNote_userdata ON KVFilecardUserdataNote (fk_userdata);
