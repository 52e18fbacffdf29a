-- Stand-ins for the Oracle built-ins whose answers PostgreSQL's own functions
-- give differently (no empty text, concatenation that skips NULL, dates
-- counted in days, Oracle's number and date formats). The database layer's
-- rewriter calls them as zelta.ora_<name>. Every definition can run again.

CREATE SCHEMA IF NOT EXISTS zelta;

-- Oracle's one-row table.
CREATE OR REPLACE VIEW zelta.dual AS SELECT CAST('X' AS varchar(1)) AS dummy;

-- The server's clock, to the second, at the moment of the call (not the
-- start of the transaction).
CREATE OR REPLACE FUNCTION zelta.ora_sysdate() RETURNS timestamp
LANGUAGE sql VOLATILE AS $$ SELECT date_trunc('second', clock_timestamp())::timestamp $$;

-- ---- text as Oracle writes it ------------------------------------------------------

-- Numbers without trailing zeros and without the zero before the point
-- (0.5 is '.5').
CREATE OR REPLACE FUNCTION zelta.ora_text(p numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN p IS NULL THEN NULL
    ELSE regexp_replace(regexp_replace(
           CASE WHEN scale(p) > 0 THEN rtrim(rtrim(p::text, '0'), '.') ELSE p::text END,
           '^(-?)0\.', '\1.'), '^-?$', '0')
  END $$;
CREATE OR REPLACE FUNCTION zelta.ora_text(p double precision) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT zelta.ora_text(p::numeric) $$;
-- Dates in the session's date format.
CREATE OR REPLACE FUNCTION zelta.ora_text(p timestamp) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT to_char(p, 'DD/MM/YYYY') $$;
CREATE OR REPLACE FUNCTION zelta.ora_text(p text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(p, '') $$;
-- Keys: every digit (through a double they would be rounded past 2^53).
CREATE OR REPLACE FUNCTION zelta.ora_text(p bigint) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT p::text $$;

-- UPPER/LOWER/INITCAP take any value and write it as text first, as Oracle
-- does (a lookup searches a number column with UPPER(col) LIKE ...). Letters
-- change case one for one, as on the ERP's server, whatever the database's
-- own collation: a column that sorts by character codes ("C") would change
-- only the ASCII letters, and an ICU database writes "ß" as "SS". The C.UTF-8
-- locale of the C library maps every letter to its one capital; a server
-- without it (or a database not in UTF-8) keeps the database's rules.
DO $$
DECLARE
    letters text := '"default"';
BEGIN
    IF current_setting('server_encoding') = 'UTF8' THEN
        IF to_regcollation('zelta.letters') IS NULL THEN
            BEGIN
                CREATE COLLATION zelta.letters (provider = libc, locale = 'C.UTF-8');
            EXCEPTION WHEN OTHERS THEN
                NULL;
            END;
        END IF;
        IF to_regcollation('zelta.letters') IS NOT NULL THEN
            letters := 'zelta.letters';
        END IF;
    END IF;
    EXECUTE format('CREATE OR REPLACE FUNCTION zelta.ora_upper(p text) RETURNS text '
                   'LANGUAGE sql IMMUTABLE AS $f$ SELECT upper(p COLLATE %s) $f$', letters);
    EXECUTE format('CREATE OR REPLACE FUNCTION zelta.ora_lower(p text) RETURNS text '
                   'LANGUAGE sql IMMUTABLE AS $f$ SELECT lower(p COLLATE %s) $f$', letters);
    EXECUTE format('CREATE OR REPLACE FUNCTION zelta.ora_initcap(p text) RETURNS text '
                   'LANGUAGE sql IMMUTABLE AS $f$ SELECT initcap(p COLLATE %s) $f$', letters);
END
$$;
CREATE OR REPLACE FUNCTION zelta.ora_upper(p numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT upper(zelta.ora_text(p)) $$;
CREATE OR REPLACE FUNCTION zelta.ora_upper(p timestamp) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT upper(zelta.ora_text(p)) $$;
CREATE OR REPLACE FUNCTION zelta.ora_lower(p numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT lower(zelta.ora_text(p)) $$;
CREATE OR REPLACE FUNCTION zelta.ora_lower(p timestamp) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT lower(zelta.ora_text(p)) $$;
CREATE OR REPLACE FUNCTION zelta.ora_initcap(p numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT initcap(zelta.ora_text(p)) $$;
CREATE OR REPLACE FUNCTION zelta.ora_initcap(p timestamp) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT initcap(zelta.ora_text(p)) $$;

-- a || b || ...: NULL is skipped; only all NULL gives NULL.
CREATE OR REPLACE FUNCTION zelta.ora_concat(VARIADIC p text[]) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(array_to_string(p, ''), '') $$;

-- ---- numbers -------------------------------------------------------------------------

-- Text where a number is expected.
CREATE OR REPLACE FUNCTION zelta.ora_number(p text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF p IS NULL OR btrim(p) = '' THEN RETURN NULL; END IF;
  RETURN btrim(p)::numeric;
EXCEPTION WHEN invalid_text_representation THEN
  RAISE EXCEPTION 'ORA-01722: invalid number';
END $$;

CREATE OR REPLACE FUNCTION zelta.ora_divisor(p numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF p = 0 THEN RAISE EXCEPTION 'ORA-01476: divisor is equal to zero'; END IF;
  RETURN p;
END $$;
CREATE OR REPLACE FUNCTION zelta.ora_divisor(p text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT zelta.ora_divisor(zelta.ora_number(p)) $$;

CREATE OR REPLACE FUNCTION zelta.ora_mod(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN b = 0 THEN a ELSE mod(a, b) END $$;

-- The functions of a number that the server answers in binary floating point
-- for an integer: Oracle answers them in decimal.
CREATE OR REPLACE FUNCTION zelta.ora_sqrt(p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT sqrt(p) $$;
CREATE OR REPLACE FUNCTION zelta.ora_power(p numeric, e numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT power(p, e) $$;
CREATE OR REPLACE FUNCTION zelta.ora_exp(p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT exp(p) $$;
CREATE OR REPLACE FUNCTION zelta.ora_ln(p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT ln(p) $$;
CREATE OR REPLACE FUNCTION zelta.ora_log(b numeric, p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT log(b, p) $$;
CREATE OR REPLACE FUNCTION zelta.ora_ceil(p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT ceil(p) $$;
CREATE OR REPLACE FUNCTION zelta.ora_floor(p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT floor(p) $$;
CREATE OR REPLACE FUNCTION zelta.ora_sign(p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT sign(p) $$;

CREATE OR REPLACE FUNCTION zelta.ora_trunc(p numeric, places numeric DEFAULT 0) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(p, places::int) $$;
CREATE OR REPLACE FUNCTION zelta.ora_round(p numeric, places numeric DEFAULT 0) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT round(p, places::int) $$;

-- ---- dates counted in days -------------------------------------------------------

CREATE OR REPLACE FUNCTION zelta.ora_days(p numeric) RETURNS interval
LANGUAGE sql IMMUTABLE AS $$ SELECT make_interval(secs => round(p * 86400)) $$;

CREATE OR REPLACE FUNCTION zelta.ora_add(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$;
CREATE OR REPLACE FUNCTION zelta.ora_add(a timestamp, b numeric) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT a + zelta.ora_days(b) $$;
CREATE OR REPLACE FUNCTION zelta.ora_add(a numeric, b timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT b + zelta.ora_days(a) $$;
CREATE OR REPLACE FUNCTION zelta.ora_add(a timestamp, b timestamp) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RAISE EXCEPTION 'ORA-00975: date + date not allowed';
END $$;
CREATE OR REPLACE FUNCTION zelta.ora_add(a text, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT zelta.ora_number(a) + b $$;
CREATE OR REPLACE FUNCTION zelta.ora_add(a numeric, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT a + zelta.ora_number(b) $$;
CREATE OR REPLACE FUNCTION zelta.ora_add(a timestamp, b text) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT a + zelta.ora_days(zelta.ora_number(b)) $$;
CREATE OR REPLACE FUNCTION zelta.ora_add(a text, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT zelta.ora_number(a) + zelta.ora_number(b) $$;

CREATE OR REPLACE FUNCTION zelta.ora_sub(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT a - b $$;
CREATE OR REPLACE FUNCTION zelta.ora_sub(a timestamp, b numeric) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT a - zelta.ora_days(b) $$;
CREATE OR REPLACE FUNCTION zelta.ora_sub(a timestamp, b timestamp) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(extract(epoch FROM a - b) AS numeric) / 86400 $$;
CREATE OR REPLACE FUNCTION zelta.ora_sub(a text, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT zelta.ora_number(a) - b $$;
CREATE OR REPLACE FUNCTION zelta.ora_sub(a numeric, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT a - zelta.ora_number(b) $$;
CREATE OR REPLACE FUNCTION zelta.ora_sub(a timestamp, b text) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT a - zelta.ora_days(zelta.ora_number(b)) $$;
CREATE OR REPLACE FUNCTION zelta.ora_sub(a text, b text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT zelta.ora_number(a) - zelta.ora_number(b) $$;

CREATE OR REPLACE FUNCTION zelta.ora_trunc(p timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT date_trunc('day', p) $$;
CREATE OR REPLACE FUNCTION zelta.ora_trunc(p timestamp, unit text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  CASE upper(unit)
    WHEN 'DD', 'DDD', 'J' THEN RETURN date_trunc('day', p);
    WHEN 'MM', 'MON', 'MONTH' THEN RETURN date_trunc('month', p);
    WHEN 'YYYY', 'YEAR', 'YY', 'RRRR', 'RR' THEN RETURN date_trunc('year', p);
    WHEN 'HH', 'HH24' THEN RETURN date_trunc('hour', p);
    WHEN 'MI' THEN RETURN date_trunc('minute', p);
    ELSE RAISE EXCEPTION 'ORA-01898: too many precision specifiers';
  END CASE;
END $$;
CREATE OR REPLACE FUNCTION zelta.ora_round(p timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT date_trunc('day', p + interval '12 hours') $$;

CREATE OR REPLACE FUNCTION zelta.ora_last_day(p timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$
  SELECT date_trunc('month', p) + interval '1 month' - interval '1 day' + (p - date_trunc('day', p)) $$;

-- The last day of a month stays the last day of the other month.
CREATE OR REPLACE FUNCTION zelta.ora_add_months(p timestamp, months numeric) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p = zelta.ora_last_day(p)
              THEN zelta.ora_last_day(p + make_interval(months => trunc(months)::int))
              ELSE p + make_interval(months => trunc(months)::int) END $$;

-- ---- text ----------------------------------------------------------------------------

CREATE OR REPLACE FUNCTION zelta.ora_substr(s text, start numeric, len numeric DEFAULT NULL)
RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN s IS NULL OR start IS NULL THEN NULL
    WHEN len IS NOT NULL AND len < 1 THEN NULL
    ELSE NULLIF(
      CASE
        WHEN start < 0 THEN
          CASE WHEN -start > length(s) THEN ''
               WHEN len IS NULL THEN substr(s, length(s) + trunc(start)::int + 1)
               ELSE substr(s, length(s) + trunc(start)::int + 1, trunc(len)::int) END
        WHEN len IS NULL THEN substr(s, greatest(trunc(start)::int, 1))
        ELSE substr(s, greatest(trunc(start)::int, 1), trunc(len)::int)
      END, '')
  END $$;

CREATE OR REPLACE FUNCTION zelta.ora_trim(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(btrim(s, ' '), '') $$;
-- TRIM(c FROM s): one character, from both ends.
CREATE OR REPLACE FUNCTION zelta.ora_trim(s text, c text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF length(c) <> 1 THEN
    RAISE EXCEPTION 'ORA-30001: trim set should have only one character';
  END IF;
  RETURN NULLIF(btrim(s, c), '');
END $$;
CREATE OR REPLACE FUNCTION zelta.ora_ltrim(s text, chars text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(ltrim(s, chars), '') $$;
CREATE OR REPLACE FUNCTION zelta.ora_rtrim(s text, chars text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(rtrim(s, chars), '') $$;
CREATE OR REPLACE FUNCTION zelta.ora_replace(s text, search text, repl text DEFAULT NULL)
RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN search IS NULL THEN s
              ELSE NULLIF(replace(s, search, coalesce(repl, '')), '') END $$;
CREATE OR REPLACE FUNCTION zelta.ora_lpad(s text, len numeric, fill text DEFAULT ' ')
RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(lpad(s, trunc(len)::int, fill), '') $$;
CREATE OR REPLACE FUNCTION zelta.ora_rpad(s text, len numeric, fill text DEFAULT ' ')
RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(rpad(s, trunc(len)::int, fill), '') $$;
CREATE OR REPLACE FUNCTION zelta.ora_instr(s text, search text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(strpos(s, search) AS numeric) $$;
-- INSTR(s, search, start, occurrence): the occurrence-th match from start; a
-- negative start counts from the end and searches backwards.
CREATE OR REPLACE FUNCTION zelta.ora_instr(s text, search text, start numeric,
                                           occurrence numeric DEFAULT 1)
RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  n int := length(s);
  m int := length(search);
  p int := trunc(start)::int;
  wanted int := trunc(occurrence)::int;
  found int := 0;
BEGIN
  IF s IS NULL OR search IS NULL OR start IS NULL OR occurrence IS NULL THEN RETURN NULL; END IF;
  IF wanted < 1 THEN
    RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range', occurrence;
  END IF;
  IF p = 0 THEN RETURN 0; END IF;
  IF p > 0 THEN
    WHILE p + m - 1 <= n LOOP
      IF substr(s, p, m) = search THEN
        found := found + 1;
        IF found = wanted THEN RETURN p; END IF;
      END IF;
      p := p + 1;
    END LOOP;
  ELSE
    p := n + p + 1;
    IF p + m - 1 > n THEN p := n - m + 1; END IF;
    WHILE p >= 1 LOOP
      IF substr(s, p, m) = search THEN
        found := found + 1;
        IF found = wanted THEN RETURN p; END IF;
      END IF;
      p := p - 1;
    END LOOP;
  END IF;
  RETURN 0;
END $$;
-- Characters, as Oracle counts them; no text has none.
CREATE OR REPLACE FUNCTION zelta.ora_length(s text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT CAST(length(NULLIF(s, '')) AS numeric) $$;
CREATE OR REPLACE FUNCTION zelta.ora_concat(a text, b text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(concat(a, b), '') $$;

-- Any NULL among them gives NULL.
CREATE OR REPLACE FUNCTION zelta.ora_greatest(VARIADIC p anycompatiblearray)
RETURNS anycompatible LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN array_position(p, NULL) IS NOT NULL THEN NULL
              ELSE (SELECT max(x) FROM unnest(p) x) END $$;
CREATE OR REPLACE FUNCTION zelta.ora_least(VARIADIC p anycompatiblearray)
RETURNS anycompatible LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN array_position(p, NULL) IS NOT NULL THEN NULL
              ELSE (SELECT min(x) FROM unnest(p) x) END $$;

-- ---- conversions -------------------------------------------------------------------

CREATE OR REPLACE FUNCTION zelta.ora_to_char(p numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT zelta.ora_text(p) $$;
CREATE OR REPLACE FUNCTION zelta.ora_to_char(p text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF(p, '') $$;
CREATE OR REPLACE FUNCTION zelta.ora_to_char(p timestamp) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT zelta.ora_text(p) $$;
CREATE OR REPLACE FUNCTION zelta.ora_to_char(p numeric, model text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  result text;
BEGIN
  IF p IS NULL THEN RETURN NULL; END IF;
  -- The session's separators (D, G, L) are not read here.
  IF upper(model) ~ '[DGL]' THEN
    RAISE EXCEPTION 'ORA-01481: modelo de número com separadores da sessão não é suportado';
  END IF;
  result := to_char(p, model);
  -- Too narrow a model: the whole width is '#', as Oracle fills it.
  IF strpos(result, '#') > 0 THEN RETURN repeat('#', length(result)); END IF;
  RETURN NULLIF(result, '');
END $$;
CREATE OR REPLACE FUNCTION zelta.ora_to_char(p timestamp, model text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF p IS NULL THEN RETURN NULL; END IF;
  -- Month and day names depend on the session's language.
  IF upper(model) ~ '(MON|DAY|DY)' THEN
    RAISE EXCEPTION 'ORA-01821: nomes de mês e de dia no formato de data não são suportados';
  END IF;
  RETURN NULLIF(to_char(p, model), '');
END $$;

CREATE OR REPLACE FUNCTION zelta.ora_to_number(p text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT zelta.ora_number(p) $$;
CREATE OR REPLACE FUNCTION zelta.ora_to_number(p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT p $$;
CREATE OR REPLACE FUNCTION zelta.ora_to_number(p text, model text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RAISE EXCEPTION 'ORA-01481: modelo de número não é suportado';
END $$;

-- Reads a date by an Oracle format model: DD, MM, YYYY/RRRR, YY/RR, HH24,
-- HH/HH12, MI, SS, AM/PM; fewer digits than the element's width are
-- accepted, a model longer than the text is not an error, text left over is.
CREATE OR REPLACE FUNCTION zelta.ora_to_date(p text, model text) RETURNS timestamp
LANGUAGE plpgsql STABLE AS $$
DECLARE
  f text := upper(coalesce(model, 'DD/MM/YYYY'));
  i int := 1;
  j int := 1;
  n int;
  el text;
  w int;
  num text;
  v int;
  y int := extract(year FROM clock_timestamp());
  mo int := extract(month FROM clock_timestamp());
  d int := 1;
  h int := 0;
  mi int := 0;
  s int := 0;
  pm boolean := NULL;
BEGIN
  IF p IS NULL OR p = '' THEN RETURN NULL; END IF;
  n := length(p);
  WHILE i <= length(f) LOOP
    el := NULL;
    IF substr(f, i, 4) IN ('YYYY', 'RRRR') THEN el := 'Y4'; w := 4; i := i + 4;
    ELSIF substr(f, i, 4) IN ('HH24') THEN el := 'H24'; w := 2; i := i + 4;
    ELSIF substr(f, i, 4) IN ('HH12') THEN el := 'H12'; w := 2; i := i + 4;
    ELSIF substr(f, i, 2) IN ('YY', 'RR') THEN el := 'Y2'; w := 2; i := i + 2;
    ELSIF substr(f, i, 2) = 'MM' THEN el := 'MM'; w := 2; i := i + 2;
    ELSIF substr(f, i, 2) = 'DD' THEN el := 'DD'; w := 2; i := i + 2;
    ELSIF substr(f, i, 2) = 'HH' THEN el := 'H12'; w := 2; i := i + 2;
    ELSIF substr(f, i, 2) = 'MI' THEN el := 'MI'; w := 2; i := i + 2;
    ELSIF substr(f, i, 2) = 'SS' THEN el := 'SS'; w := 2; i := i + 2;
    ELSIF substr(f, i, 2) IN ('AM', 'PM') THEN el := 'AM'; i := i + 2;
    ELSIF substr(f, i, 2) IN ('FM', 'FX') THEN i := i + 2; CONTINUE;
    ELSE
      -- A separator of the model matches one of the text, if any.
      IF j <= n AND substr(p, j, 1) !~ '[0-9A-Za-z]' THEN j := j + 1; END IF;
      i := i + 1;
      CONTINUE;
    END IF;
    EXIT WHEN j > n;
    IF el = 'AM' THEN
      IF upper(substr(p, j, 2)) IN ('AM', 'PM') THEN
        pm := upper(substr(p, j, 2)) = 'PM'; j := j + 2;
      ELSE
        RAISE EXCEPTION 'ORA-01855: AM/A.M. or PM/P.M. required';
      END IF;
      CONTINUE;
    END IF;
    num := substring(substr(p, j, w) FROM '^[0-9]+');
    IF num IS NULL THEN
      RAISE EXCEPTION 'ORA-01858: a non-numeric character was found where a numeric was expected';
    END IF;
    j := j + length(num);
    v := num::int;
    CASE el
      WHEN 'Y4' THEN y := v;
      WHEN 'Y2' THEN y := CASE WHEN v < 50 THEN 2000 + v ELSE 1900 + v END;
      WHEN 'MM' THEN mo := v;
      WHEN 'DD' THEN d := v;
      WHEN 'H24' THEN h := v;
      WHEN 'H12' THEN
        IF v < 1 OR v > 12 THEN RAISE EXCEPTION 'ORA-01849: hour must be between 1 and 12'; END IF;
        h := v;
      WHEN 'MI' THEN mi := v;
      WHEN 'SS' THEN s := v;
    END CASE;
  END LOOP;
  IF j <= n AND btrim(substr(p, j)) <> '' THEN
    RAISE EXCEPTION 'ORA-01830: date format picture ends before converting entire input string';
  END IF;
  IF pm IS NOT NULL THEN h := (h % 12) + CASE WHEN pm THEN 12 ELSE 0 END; END IF;
  IF mo < 1 OR mo > 12 THEN RAISE EXCEPTION 'ORA-01843: not a valid month'; END IF;
  IF d < 1 OR d > 31 THEN
    RAISE EXCEPTION 'ORA-01847: day of month must be between 1 and last day of month';
  END IF;
  IF d > extract(day FROM make_date(y, mo, 1) + interval '1 month' - interval '1 day') THEN
    RAISE EXCEPTION 'ORA-01839: date not valid for month specified';
  END IF;
  IF h > 23 THEN RAISE EXCEPTION 'ORA-01850: hour must be between 0 and 23'; END IF;
  IF mi > 59 THEN RAISE EXCEPTION 'ORA-01851: minutes must be between 0 and 59'; END IF;
  IF s > 59 THEN RAISE EXCEPTION 'ORA-01852: seconds must be between 0 and 59'; END IF;
  RETURN make_timestamp(y, mo, d, h, mi, s);
END $$;
CREATE OR REPLACE FUNCTION zelta.ora_to_date(p text) RETURNS timestamp
LANGUAGE sql STABLE AS $$ SELECT zelta.ora_to_date(p, 'DD/MM/YYYY') $$;
CREATE OR REPLACE FUNCTION zelta.ora_to_date(p timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT p $$;

-- A value converted to the type of another, as Oracle converts the other
-- results of DECODE, NVL and NVL2 to the type of the first (the model: the
-- database layer passes a NULL of that type). Numbers and dates become text
-- as Oracle writes them, text becomes a number or a date as Oracle reads it.
CREATE OR REPLACE FUNCTION zelta.ora_convert(model anyelement, v anycompatible)
RETURNS anyelement LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  target regtype := pg_typeof(model);
BEGIN
  IF v IS NULL THEN RETURN NULL; END IF;
  IF target IN ('text'::regtype, 'character varying'::regtype, 'character'::regtype) THEN
    RETURN zelta.ora_text(v);
  END IF;
  IF pg_typeof(v) IN ('text'::regtype, 'character varying'::regtype, 'character'::regtype,
                      'unknown'::regtype) THEN
    IF target IN ('timestamp without time zone'::regtype, 'date'::regtype) THEN
      RETURN zelta.ora_to_date(v::text);
    END IF;
    RETURN zelta.ora_number(v::text);
  END IF;
  RETURN v;
END $$;

-- ---- sequences ------------------------------------------------------------------------

-- seq.NEXTVAL and seq.CURRVAL, with Oracle's errors.
CREATE OR REPLACE FUNCTION zelta.ora_nextval(p text) RETURNS bigint
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
  s regclass := to_regclass(p);
BEGIN
  IF s IS NULL THEN RAISE EXCEPTION 'ORA-02289: sequence does not exist'; END IF;
  RETURN nextval(s);
END $$;
CREATE OR REPLACE FUNCTION zelta.ora_currval(p text) RETURNS bigint
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
  s regclass := to_regclass(p);
BEGIN
  IF s IS NULL THEN RAISE EXCEPTION 'ORA-02289: sequence does not exist'; END IF;
  RETURN currval(s);
EXCEPTION WHEN object_not_in_prerequisite_state THEN
  RAISE EXCEPTION 'ORA-08002: sequence %.CURRVAL is not yet defined in this session', upper(p);
END $$;

-- ---- package state ---------------------------------------------------------------------

-- Oracle's package variables belong to the session and are not undone when a
-- transaction rolls back. Settings (set_config) are, so a number kept for
-- the session lives in temporary sequences of its own, whose setval is never
-- undone: its digits (a bigint) and its scale, -1 for NULL. The sequences
-- themselves are made when the session opens (made inside a transaction
-- that rolls back, they would go with it).
CREATE OR REPLACE FUNCTION zelta.ora_package_declare(VARIADIC p_names text[]) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
  name text;
BEGIN
  FOREACH name IN ARRAY p_names LOOP
    IF to_regclass('pg_temp.zelta_pkgvar_' || lower(name)) IS NULL THEN
      EXECUTE format('CREATE TEMPORARY SEQUENCE %I MINVALUE %s MAXVALUE %s',
                     'zelta_pkgvar_' || lower(name), -9223372036854775808,
                     9223372036854775807);
      EXECUTE format('CREATE TEMPORARY SEQUENCE %I MINVALUE -1',
                     'zelta_pkgscale_' || lower(name));
    END IF;
  END LOOP;
END $$;

CREATE OR REPLACE FUNCTION zelta.ora_package_set(p_name text, p_value numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
  v numeric := trim_scale(p_value);
  s int := coalesce(scale(v), 0);
BEGIN
  PERFORM zelta.ora_package_declare(p_name);
  IF v IS NULL THEN
    PERFORM setval(('pg_temp.zelta_pkgscale_' || lower(p_name))::regclass, -1);
    RETURN;
  END IF;
  IF abs(v) * 10::numeric ^ s > 9223372036854775807 THEN
    RAISE EXCEPTION 'ORA-01426: numeric overflow';
  END IF;
  PERFORM setval(('pg_temp.zelta_pkgvar_' || lower(p_name))::regclass, (v * 10::numeric ^ s)::bigint);
  PERFORM setval(('pg_temp.zelta_pkgscale_' || lower(p_name))::regclass, s);
END $$;

CREATE OR REPLACE FUNCTION zelta.ora_package_get(p_name text) RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
DECLARE
  d bigint;
  s bigint;
BEGIN
  IF to_regclass('pg_temp.zelta_pkgvar_' || lower(p_name)) IS NULL THEN RETURN NULL; END IF;
  EXECUTE format('SELECT last_value FROM pg_temp.%I', 'zelta_pkgscale_' || lower(p_name)) INTO s;
  IF s < 0 THEN RETURN NULL; END IF;
  EXECUTE format('SELECT last_value FROM pg_temp.%I', 'zelta_pkgvar_' || lower(p_name)) INTO d;
  RETURN trim_scale(d::numeric / 10::numeric ^ s);
END $$;

-- Every login reads DUAL; the functions are open to everyone by default.
GRANT USAGE ON SCHEMA zelta TO PUBLIC;
GRANT SELECT ON zelta.dual TO PUBLIC;
