-- Tables and functions of the system on PostgreSQL. Names are unquoted, so the server keeps
-- them in lower case and queries may write them in any case.
-- Statements end with a line holding only ";;" (function bodies carry semicolons of their own).

CREATE TABLE FILIAL (
   CDFILIAL VARCHAR(4) NOT NULL PRIMARY KEY,
   NMFILIAL VARCHAR(30) NOT NULL
)
;;

CREATE TABLE COMPANHIA (
   CDCIA VARCHAR(4) NOT NULL PRIMARY KEY,
   SGCIA VARCHAR(5),
   NMCIA VARCHAR(50)
)
;;

CREATE TABLE PROGSERV (
   NRPROGSERV VARCHAR(10) NOT NULL,
   CDCIA VARCHAR(4) NOT NULL REFERENCES COMPANHIA (CDCIA),
   CDFILIAL VARCHAR(4) REFERENCES FILIAL (CDFILIAL),
   DTINICIO TIMESTAMP,
   IDSITUACAO CHAR(1) NOT NULL DEFAULT 'P' CHECK (IDSITUACAO IN ('P', 'C', 'G')),
   DSSERVICO VARCHAR(60),
   NMCLIENTE VARCHAR(40),
   QTHORAS NUMERIC(6,2),
   VLSERVICO NUMERIC(12,2),
   PRIMARY KEY (NRPROGSERV, CDCIA)
)
;;

CREATE INDEX IX_PROGSERV_FILIAL_INICIO ON PROGSERV (CDFILIAL, DTINICIO)
;;

-- b where a is null, else a.
CREATE FUNCTION NVLSTR(A TEXT, B TEXT) RETURNS TEXT
   LANGUAGE SQL IMMUTABLE PARALLEL SAFE
   AS 'SELECT COALESCE(A, B)'
;;

-- The start of the day after d: the end, left out, of a period of whole days ending on d.
CREATE FUNCTION DIASEGUINTE(D DATE) RETURNS TIMESTAMP
   LANGUAGE SQL IMMUTABLE PARALLEL SAFE
   AS 'SELECT CAST(D + 1 AS TIMESTAMP)'
;;

-- One row, column PARAM, holding x (null included: the function is not STRICT on purpose).
CREATE FUNCTION PARAM(X TEXT) RETURNS TABLE (PARAM TEXT)
   LANGUAGE SQL IMMUTABLE PARALLEL SAFE ROWS 1
   AS 'SELECT X'
;;

-- Position of needle in haystack, 0 when absent (the common query texts use it).
CREATE FUNCTION INSTR(HAYSTACK TEXT, NEEDLE TEXT) RETURNS INTEGER
   LANGUAGE SQL IMMUTABLE PARALLEL SAFE
   AS 'SELECT STRPOS(HAYSTACK, NEEDLE)'
;;

-- One row per key of a selection text (a JSON array of strings), in the order given. The
-- empty text, blanks and null give no rows; anything else that is not such an array fails.
CREATE FUNCTION SELKEYS(SELECAO TEXT) RETURNS TABLE (KEY TEXT)
   LANGUAGE PLPGSQL IMMUTABLE PARALLEL SAFE ROWS 10
   AS $body$
DECLARE
   doc JSON;
BEGIN
   IF SELECAO IS NULL OR BTRIM(SELECAO, E' \t\r\n') = '' THEN
      RETURN;
   END IF;
   BEGIN
      doc := SELECAO::JSON;
   EXCEPTION WHEN OTHERS THEN
      RAISE EXCEPTION 'Texto de seleção inválido (esperada uma lista JSON de chaves): %', LEFT(SELECAO, 80)
         USING ERRCODE = '22023';
   END;
   IF JSON_TYPEOF(doc) <> 'array' THEN
      RAISE EXCEPTION 'Texto de seleção inválido (esperada uma lista JSON de chaves): %', LEFT(SELECAO, 80)
         USING ERRCODE = '22023';
   END IF;
   IF EXISTS (SELECT 1 FROM JSON_ARRAY_ELEMENTS(doc) AS e(v) WHERE JSON_TYPEOF(e.v) <> 'string') THEN
      RAISE EXCEPTION 'Texto de seleção inválido: toda chave deve ser um texto.' USING ERRCODE = '22023';
   END IF;
   RETURN QUERY SELECT t.v FROM JSON_ARRAY_ELEMENTS_TEXT(doc) WITH ORDINALITY AS t(v, n) ORDER BY t.n;
END
$body$
;;
