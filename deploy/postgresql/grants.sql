-- What the readers may do in the database kdr-mkdb made, run by kdr_writer (its owner) after
-- every kdr-mkdb, which creates the database anew:
--   psql -v ON_ERROR_STOP=1 -h 127.0.0.1 -U kdr_writer -d kdr -f grants.sql
-- Readers connect and SELECT; nobody but the owner creates, writes or makes temporary tables.
REVOKE ALL ON DATABASE kdr FROM PUBLIC;
GRANT CONNECT ON DATABASE kdr TO kdr_reader;
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO kdr_reader;
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA public TO kdr_reader;
GRANT SELECT ON ALL SEQUENCES IN SCHEMA public TO kdr_reader;
