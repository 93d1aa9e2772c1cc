-- Tables and routines of the system on Firebird 3 (a UTF8 database). Statements end with a
-- line holding only ";;" (routine bodies carry semicolons of their own).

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
   -- VARCHAR, not CHAR: Qt's Firebird driver pads a UTF8 CHAR to four bytes a character,
   -- so 'P' would come back as "P   ".
   IDSITUACAO VARCHAR(1) DEFAULT 'P' NOT NULL CHECK (IDSITUACAO IN ('P', 'C', 'G')),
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
CREATE FUNCTION NVLSTR (A VARCHAR(8191), B VARCHAR(8191)) RETURNS VARCHAR(8191)
AS
BEGIN
   RETURN COALESCE(A, B);
END
;;

-- The start of the day after d: the end, left out, of a period of whole days ending on d.
-- The calendar stops at 9999-12-31, so its day after is the last instant it holds.
CREATE FUNCTION DIASEGUINTE (D DATE) RETURNS TIMESTAMP
AS
BEGIN
   IF (D >= DATE '9999-12-31') THEN
      RETURN TIMESTAMP '9999-12-31 23:59:59.9999';
   RETURN DATEADD(1 DAY TO D);
END
;;

-- One row, column PARAM, holding x (null included).
CREATE PROCEDURE PARAM (X VARCHAR(8191)) RETURNS (PARAM VARCHAR(8191))
AS
BEGIN
   PARAM = X;
   SUSPEND;
END
;;

CREATE EXCEPTION E_SELECAO_INVALIDA 'Texto de seleção inválido (esperada uma lista JSON de chaves).'
;;

-- The value of four hexadecimal digits, or -1 when they are not that.
CREATE FUNCTION KDR_HEX4 (S VARCHAR(4)) RETURNS INTEGER
AS
DECLARE I INTEGER = 1;
DECLARE D INTEGER;
DECLARE V INTEGER = 0;
BEGIN
   IF (CHAR_LENGTH(S) <> 4) THEN
      RETURN -1;
   WHILE (I <= 4) DO
   BEGIN
      D = POSITION(UPPER(SUBSTRING(S FROM I FOR 1)), '0123456789ABCDEF');
      IF (D = 0) THEN
         RETURN -1;
      V = V * 16 + D - 1;
      I = I + 1;
   END
   RETURN V;
END
;;

-- The character of a code point, built from its UTF-8 bytes.
CREATE FUNCTION KDR_UTF8_CHAR (CP INTEGER) RETURNS VARCHAR(1) CHARACTER SET UTF8
AS
DECLARE B VARCHAR(4) CHARACTER SET OCTETS;
BEGIN
   IF (CP < 128) THEN
      B = ASCII_CHAR(CP);
   ELSE IF (CP < 2048) THEN
      B = ASCII_CHAR(192 + BIN_SHR(CP, 6)) || ASCII_CHAR(128 + BIN_AND(CP, 63));
   ELSE IF (CP < 65536) THEN
      B = ASCII_CHAR(224 + BIN_SHR(CP, 12)) || ASCII_CHAR(128 + BIN_AND(BIN_SHR(CP, 6), 63))
          || ASCII_CHAR(128 + BIN_AND(CP, 63));
   ELSE
      B = ASCII_CHAR(240 + BIN_SHR(CP, 18)) || ASCII_CHAR(128 + BIN_AND(BIN_SHR(CP, 12), 63))
          || ASCII_CHAR(128 + BIN_AND(BIN_SHR(CP, 6), 63)) || ASCII_CHAR(128 + BIN_AND(CP, 63));
   RETURN CAST(B AS VARCHAR(4) CHARACTER SET UTF8);
END
;;

-- One row per key of a selection text (a JSON array of strings with the escapes \" \\ \/
-- \b \f \n \r \t \uXXXX), in the order given. The empty text, blanks and null give no rows;
-- anything else that is not such an array fails. The text is read in pieces, so a long
-- selection costs about its length.
CREATE PROCEDURE SELKEYS (SELECAO BLOB SUB_TYPE TEXT CHARACTER SET UTF8) RETURNS (KEY VARCHAR(1000))
AS
DECLARE TOTAL INTEGER;
DECLARE NEXTPOS INTEGER = 1;
DECLARE BUF VARCHAR(3200);
DECLARE I INTEGER = 1;
DECLARE C VARCHAR(1);
DECLARE STATE SMALLINT = 0; -- 0 before '[', 1 before a key or ']', 2 after a key, 3 after ',', 4 after ']'
DECLARE Q INTEGER;
DECLARE BS INTEGER;
DECLARE CP INTEGER;
DECLARE LOW INTEGER;
BEGIN
   IF (SELECAO IS NULL) THEN
      EXIT;
   TOTAL = CHAR_LENGTH(SELECAO);
   BUF = '';
   WHILE (1 = 1) DO
   BEGIN
      -- Keep more than a whole key ahead of the cursor in the buffer.
      IF (CHAR_LENGTH(BUF) - I < 1100 AND NEXTPOS <= TOTAL) THEN
      BEGIN
         BUF = SUBSTRING(BUF FROM I) || SUBSTRING(SELECAO FROM NEXTPOS FOR 2000);
         NEXTPOS = NEXTPOS + 2000;
         I = 1;
      END
      IF (I > CHAR_LENGTH(BUF)) THEN
         LEAVE;
      C = SUBSTRING(BUF FROM I FOR 1);
      I = I + 1;
      IF (C IN (' ', ASCII_CHAR(9), ASCII_CHAR(10), ASCII_CHAR(13))) THEN
         CONTINUE;
      IF (STATE = 0 AND C = '[') THEN
         STATE = 1;
      ELSE IF (STATE = 2 AND C = ',') THEN
         STATE = 3;
      ELSE IF (STATE IN (1, 2) AND C = ']') THEN
         STATE = 4;
      ELSE IF (STATE IN (1, 3) AND C = '"') THEN
      BEGIN
         KEY = '';
         WHILE (1 = 1) DO
         BEGIN
            Q = POSITION('"', BUF, I);
            BS = POSITION('\', BUF, I);
            IF (Q = 0) THEN
               EXCEPTION E_SELECAO_INVALIDA;
            IF (BS = 0 OR BS > Q) THEN
            BEGIN
               KEY = KEY || SUBSTRING(BUF FROM I FOR Q - I);
               I = Q + 1;
               LEAVE;
            END
            KEY = KEY || SUBSTRING(BUF FROM I FOR BS - I);
            C = SUBSTRING(BUF FROM BS + 1 FOR 1);
            I = BS + 2;
            IF (C IN ('"', '\', '/')) THEN KEY = KEY || C;
            ELSE IF (C = 'b') THEN KEY = KEY || ASCII_CHAR(8);
            ELSE IF (C = 'f') THEN KEY = KEY || ASCII_CHAR(12);
            ELSE IF (C = 'n') THEN KEY = KEY || ASCII_CHAR(10);
            ELSE IF (C = 'r') THEN KEY = KEY || ASCII_CHAR(13);
            ELSE IF (C = 't') THEN KEY = KEY || ASCII_CHAR(9);
            ELSE IF (C = 'u') THEN
            BEGIN
               CP = KDR_HEX4(SUBSTRING(BUF FROM I FOR 4));
               IF (CP < 0) THEN
                  EXCEPTION E_SELECAO_INVALIDA;
               I = I + 4;
               -- A character beyond the first plane comes as a pair of escapes.
               IF (CP BETWEEN 55296 AND 56319 AND SUBSTRING(BUF FROM I FOR 2) = '\u') THEN
               BEGIN
                  LOW = KDR_HEX4(SUBSTRING(BUF FROM I + 2 FOR 4));
                  IF (LOW BETWEEN 56320 AND 57343) THEN
                  BEGIN
                     CP = 65536 + (CP - 55296) * 1024 + (LOW - 56320);
                     I = I + 6;
                  END
               END
               KEY = KEY || KDR_UTF8_CHAR(CP);
            END
            ELSE
               EXCEPTION E_SELECAO_INVALIDA;
         END
         STATE = 2;
         SUSPEND;
      END
      ELSE
         EXCEPTION E_SELECAO_INVALIDA;
   END
   -- Nothing but blanks is no selection; anything else must have been a closed list.
   IF (STATE NOT IN (0, 4)) THEN
      EXCEPTION E_SELECAO_INVALIDA;
END
;;
