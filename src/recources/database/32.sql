-- Every entry of the home page asks whether so many cards changed that the
-- user should synchronise. This index holds the changed cards alone, so that
-- counting them no longer reads every card.
CREATE INDEX KVFileCard_changed ON KVFileCard (changed) WHERE changed = 1;
