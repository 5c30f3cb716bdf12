-- Formula media keep their LaTeX source.
ALTER TABLE KVMedia ADD COLUMN latexFormula TEXT;
ALTER TABLE KVMedia ADD COLUMN webFormula BOOLEAN DEFAULT 0;
