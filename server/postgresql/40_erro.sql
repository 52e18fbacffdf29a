-- ZELTA.PKG_ERRO.MENSAGEM_ERRO: turns the server's and the engine's error
-- texts into short Portuguese texts for the user.
--
-- Every error text of the system passes through here, including texts that
-- quote what a user typed, so nothing below may take more than linear time:
-- no regular expressions, only the server's own substring searches and
-- forward scans. The text is read as UTF-8 bytes: the words searched for are
-- ASCII, and an ASCII byte never occurs inside a multi-byte character, so
-- byte offsets cut the text only between characters. Letter case is ignored
-- for ASCII letters only.

-- The text with its ASCII letters in lower case (other characters unchanged,
-- so byte offsets stay the same).
CREATE OR REPLACE FUNCTION zelta.erro_lower(p_text text) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT translate(p_text, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')
$$;

-- Whether the (lower-case) word is at byte offset p_pos of the lower-cased text.
CREATE OR REPLACE FUNCTION zelta.erro_at(p_lower bytea, p_pos integer, p_word text)
RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT p_pos >= 0 AND p_pos + octet_length(p_word) <= length(p_lower)
           AND substring(p_lower FROM p_pos + 1 FOR octet_length(p_word))
               = convert_to(p_word, 'UTF8')
$$;

-- Byte offset of the first occurrence of the (lower-case) word at or after
-- p_from, or -1.
CREATE OR REPLACE FUNCTION zelta.erro_find(p_lower bytea, p_word text, p_from integer DEFAULT 0)
RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT CASE
        WHEN p_from < 0 OR p_from >= length(p_lower) THEN -1
        ELSE coalesce(nullif(position(convert_to(p_word, 'UTF8')
                                      IN substring(p_lower FROM p_from + 1)), 0) + p_from - 1, -1)
    END
$$;

-- Byte offsets of every occurrence of the (lower-case) word in the lower-cased
-- text, in order; one pass over the text. (The words searched for cannot
-- overlap themselves, so the occurrences never overlap.)
CREATE OR REPLACE FUNCTION zelta.erro_occurrences(p_lower_text text, p_word text)
RETURNS integer[]
LANGUAGE sql STABLE AS $$
    SELECT coalesce(array_agg(pos ORDER BY n), '{}')
    FROM (
        SELECT n, (sum(octet_length(piece)) OVER (ORDER BY n)
                   + (n - 1) * octet_length(p_word))::integer AS pos,
               count(*) OVER () AS pieces
        FROM unnest(string_to_array(p_lower_text, p_word)) WITH ORDINALITY AS t(piece, n)
    ) s
    WHERE n < pieces
$$;

-- The first of the sorted offsets at or after p_pos, or -1 (binary search).
CREATE OR REPLACE FUNCTION zelta.erro_next(p_offsets integer[], p_pos integer) RETURNS integer
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    lo integer := 1;
    hi integer := coalesce(array_length(p_offsets, 1), 0) + 1;
    mid integer;
BEGIN
    WHILE lo < hi LOOP
        mid := (lo + hi) / 2;
        IF p_offsets[mid] < p_pos THEN
            lo := mid + 1;
        ELSE
            hi := mid;
        END IF;
    END LOOP;
    IF lo <= coalesce(array_length(p_offsets, 1), 0) THEN
        RETURN p_offsets[lo];
    END IF;
    RETURN -1;
END
$$;

-- End of the run of bytes from p_pos that are neither blanks nor one of p_stops.
-- Searched in windows that double in size, so a run costs time in proportion
-- to its own length, whatever follows it.
CREATE OR REPLACE FUNCTION zelta.erro_run_end(p_text bytea, p_pos integer, p_stops integer[])
RETURNS integer
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    n integer := length(p_text);
    e integer := p_pos;
    window_size integer := 32;
    chunk bytea;
    first_stop integer;
    at_stop integer;
    c integer;
BEGIN
    WHILE e < n LOOP
        chunk := substring(p_text FROM e + 1 FOR window_size);
        first_stop := NULL;
        FOREACH c IN ARRAY p_stops || ARRAY[32, 9, 10, 11, 12, 13] LOOP
            at_stop := position(set_byte('\x00'::bytea, 0, c) IN chunk);
            IF at_stop > 0 AND (first_stop IS NULL OR at_stop < first_stop) THEN
                first_stop := at_stop;
            END IF;
        END LOOP;
        IF first_stop IS NOT NULL THEN
            RETURN e + first_stop - 1;
        END IF;
        e := e + length(chunk);
        window_size := window_size * 2;
    END LOOP;
    RETURN n;
END
$$;

-- Past the spaces (only spaces) from p_pos.
CREATE OR REPLACE FUNCTION zelta.erro_skip_blanks(p_text bytea, p_pos integer) RETURNS integer
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    n integer := length(p_text);
    p integer := p_pos;
BEGIN
    WHILE p < n AND get_byte(p_text, p) = 32 LOOP
        p := p + 1;
    END LOOP;
    RETURN p;
END
$$;

-- The bytes [p_from, p_to) as text.
CREATE OR REPLACE FUNCTION zelta.erro_slice(p_text bytea, p_from integer, p_to integer)
RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN p_to <= p_from THEN ''
                ELSE convert_from(substring(p_text FROM p_from + 1 FOR p_to - p_from), 'UTF8') END
$$;

-- The bytes [p_from, p_to) without the blanks (space, tab, CR, LF) around them.
CREATE OR REPLACE FUNCTION zelta.erro_trimmed(p_text bytea, p_from integer, p_to integer)
RETURNS text
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    b integer := p_from;
    e integer := p_to;
BEGIN
    WHILE b < e AND get_byte(p_text, b) IN (32, 9, 13, 10) LOOP
        b := b + 1;
    END LOOP;
    WHILE e > b AND get_byte(p_text, e - 1) IN (32, 9, 13, 10) LOOP
        e := e - 1;
    END LOOP;
    RETURN zelta.erro_slice(p_text, b, e);
END
$$;

-- The last word of a possibly qualified and quoted name: ("S"."T"."C") -> C.
CREATE OR REPLACE FUNCTION zelta.erro_last_name(p_name text) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT translate(parts[array_length(parts, 1)], '"()''', '')
    FROM (SELECT string_to_array(p_name, '.') AS parts) s
$$;

-- Whether, on one line (line feed or carriage return), one of p_words is
-- followed by a space and, later on that line, by p_tail
-- (e.g. "relation x does not exist").
CREATE OR REPLACE FUNCTION zelta.erro_word_then_on_same_line(p_lower_text text, p_words text[],
                                                             p_tail text)
RETURNS boolean
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    line text;
    line_bytes bytea;
    tails integer[];
    last_tail integer;
    w text;
    p integer;
BEGIN
    FOREACH line IN ARRAY string_to_array(translate(p_lower_text, E'\r', E'\n'), E'\n') LOOP
        CONTINUE WHEN strpos(line, p_tail) = 0;
        tails := zelta.erro_occurrences(line, p_tail);
        -- The last tail of the line leaves the most room for the word.
        last_tail := tails[cardinality(tails)];
        line_bytes := convert_to(line, 'UTF8');
        FOREACH w IN ARRAY p_words LOOP
            FOREACH p IN ARRAY zelta.erro_occurrences(line, w) LOOP
                EXIT WHEN p + octet_length(w) + 1 > last_tail;
                IF get_byte(line_bytes, p + octet_length(w)) = 32 THEN
                    RETURN true;
                END IF;
            END LOOP;
        END LOOP;
    END LOOP;
    RETURN false;
END
$$;

-- Whether p_first is followed, on the same line or the next one, by p_second:
-- for each p_second, the nearest p_first before it must end at most one line
-- feed earlier.
CREATE OR REPLACE FUNCTION zelta.erro_followed_within_two_lines(p_lower_text text, p_first text,
                                                                p_second text)
RETURNS boolean
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    line text;
    k integer := 0;
    last_first_line integer := -2;
    firsts integer[];
    s integer;
    seen integer;
BEGIN
    FOREACH line IN ARRAY string_to_array(p_lower_text, E'\n') LOOP
        firsts := CASE WHEN strpos(line, p_first) = 0 THEN '{}'::integer[]
                       ELSE zelta.erro_occurrences(line, p_first) END;
        seen := 0;  -- firsts on this line that start at or before s
        FOREACH s IN ARRAY CASE WHEN strpos(line, p_second) = 0 THEN '{}'::integer[]
                                ELSE zelta.erro_occurrences(line, p_second) END LOOP
            WHILE seen < cardinality(firsts) AND firsts[seen + 1] <= s LOOP
                seen := seen + 1;
            END LOOP;
            IF seen > 0 THEN
                -- The nearest first is on this line: no line feed in between.
                IF s >= firsts[seen] + octet_length(p_first) THEN
                    RETURN true;
                END IF;
            ELSIF last_first_line = k - 1 THEN
                RETURN true;
            END IF;
        END LOOP;
        IF cardinality(firsts) > 0 THEN
            last_first_line := k;
        END IF;
        k := k + 1;
    END LOOP;
    RETURN false;
END
$$;

-- The file or directory the message names in parentheses after p_after, as
-- the database layer adds it ("database is locked (/dados/zelta.db)"); empty
-- when there is none.
CREATE OR REPLACE FUNCTION zelta.erro_name_in_parentheses(p_text bytea, p_after integer)
RETURNS text
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    open_at integer;
    close_at integer;
    inside text;
BEGIN
    IF p_after < 0 THEN
        RETURN '';
    END IF;
    open_at := zelta.erro_find(p_text, '(', p_after);
    IF open_at < 0 THEN
        RETURN '';
    END IF;
    close_at := zelta.erro_find(p_text, ')', open_at);
    IF close_at < 0 THEN
        RETURN '';
    END IF;
    inside := zelta.erro_trimmed(p_text, open_at + 1, close_at);
    RETURN CASE WHEN strpos(inside, '/') > 0 THEN inside ELSE '' END;
END
$$;

-- The engine's own troubles (locked, read-only, damaged, cannot open), or NULL.
CREATE OR REPLACE FUNCTION zelta.erro_engine_trouble(p_text bytea, p_lower bytea) RETURNS text
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    phrase text;
    message text;
    name text;
    p integer;
    e integer;
BEGIN
    IF zelta.erro_find(p_lower, 'database is locked') >= 0
       OR zelta.erro_find(p_lower, 'database table is locked') >= 0 THEN
        phrase := 'is locked';
        message := 'O banco de dados está em uso por outra sessão e não respondeu a tempo; '
                   'tente novamente em instantes';
    ELSIF zelta.erro_find(p_lower, 'attempt to write a readonly database') >= 0 THEN
        phrase := 'readonly database';
        message := 'O banco de dados só permite leitura: não há permissão para gravar nos '
                   'seus arquivos';
    ELSIF zelta.erro_find(p_lower, 'database disk image is malformed') >= 0
          OR zelta.erro_find(p_lower, 'file is not a database') >= 0 THEN
        phrase := 'database';
        message := 'Um arquivo do banco de dados está danificado ou não é um banco de dados';
    ELSIF zelta.erro_find(p_lower, 'unable to open database') >= 0 THEN
        -- What follows "unable to open database: " up to the end of its line.
        name := '';
        p := zelta.erro_find(p_lower, 'unable to open database: ');
        IF p >= 0 THEN
            p := p + octet_length('unable to open database: ');
            e := p;
            WHILE e < length(p_text) AND get_byte(p_text, e) NOT IN (10, 13) LOOP
                e := e + 1;
            END LOOP;
            name := zelta.erro_trimmed(p_text, p, e);
        END IF;
        IF name = '' THEN
            name := zelta.erro_name_in_parentheses(p_text,
                        zelta.erro_find(p_lower, 'unable to open database'));
        END IF;
        RETURN 'Não foi possível abrir o arquivo do banco de dados'
               || CASE WHEN name = '' THEN '' ELSE ': ' || name END
               || '. Verifique se ele existe e se há permissão para usá-lo.';
    ELSE
        RETURN NULL;
    END IF;
    name := zelta.erro_name_in_parentheses(p_text, zelta.erro_find(p_lower, phrase));
    RETURN message || CASE WHEN name = '' THEN '' ELSE ' (' || name || ')' END || '.';
END
$$;

-- The digits right after the (lower-case) word, blanks between allowed, or ''.
CREATE OR REPLACE FUNCTION zelta.erro_number_after(p_text bytea, p_lower bytea, p_from integer,
                                                   p_word text)
RETURNS text
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    n integer := length(p_text);
    p integer;
    d integer;
    start integer;
BEGIN
    p := zelta.erro_find(p_lower, p_word, p_from);
    IF p < 0 THEN
        RETURN '';
    END IF;
    d := zelta.erro_skip_blanks(p_text, p + octet_length(p_word));
    start := d;
    WHILE d < n AND get_byte(p_text, d) BETWEEN 48 AND 57 AND d - start < 12 LOOP
        d := d + 1;
    END LOOP;
    RETURN zelta.erro_slice(p_text, start, d);
END
$$;

-- A text longer than its column: Oracle's ORA-12899 names the column and both
-- lengths; a server that names only the type gives the maximum. NULL when the
-- text is about something else.
CREATE OR REPLACE FUNCTION zelta.erro_value_too_large(p_text bytea, p_lower bytea) RETURNS text
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    n integer := length(p_text);
    col_name text := '';
    actual text := '';
    maximum text := '';
    oracle integer;
    p integer;
    at_name integer;
    name_end integer;
    open_at integer;
    d integer;
    result text;
BEGIN
    oracle := zelta.erro_find(p_lower, 'ora-12899');
    IF oracle >= 0 THEN
        p := zelta.erro_find(p_lower, 'for column ', oracle);
        IF p >= 0 THEN
            at_name := zelta.erro_skip_blanks(p_text, p + octet_length('for column '));
            name_end := zelta.erro_run_end(p_text, at_name, ARRAY[40]);
            IF name_end > at_name THEN
                col_name := zelta.erro_last_name(zelta.erro_slice(p_text, at_name, name_end));
            END IF;
            actual := zelta.erro_number_after(p_text, p_lower, name_end, 'actual:');
            maximum := zelta.erro_number_after(p_text, p_lower, name_end, 'maximum:');
        END IF;
    ELSE
        p := zelta.erro_find(p_lower, 'value too long for type ');
        IF p < 0 THEN
            RETURN NULL;
        END IF;
        open_at := zelta.erro_find(p_lower, '(', p);
        IF open_at >= 0 THEN
            d := open_at + 1;
            WHILE d < n AND get_byte(p_text, d) BETWEEN 48 AND 57 AND d - open_at < 12 LOOP
                d := d + 1;
            END LOOP;
            IF d < n AND get_byte(p_text, d) = 41 THEN
                maximum := zelta.erro_slice(p_text, open_at + 1, d);
            END IF;
        END IF;
    END IF;
    result := CASE WHEN coalesce(col_name, '') = ''
                   THEN 'O texto informado é maior que o permitido para o campo'
                   ELSE 'O texto informado para ' || col_name || ' é maior que o permitido'
              END;
    IF actual <> '' AND maximum <> '' THEN
        result := result || ' (' || actual || ' caracteres; o máximo é ' || maximum || ')';
    ELSIF maximum <> '' THEN
        result := result || ' (o máximo é ' || maximum || ' caracteres)';
    END IF;
    RETURN result || '.';
END
$$;

-- What a missing object's message names: the object, or the sequence.
CREATE OR REPLACE FUNCTION zelta.erro_missing_object(p_text bytea, p_lower bytea,
                                                     p_lower_text text)
RETURNS text
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    closings integer[];
    best integer := -1;     -- where the earliest naming pattern starts
    best_name text := '';
    kind text;
    word text;
    occ integer;
    p integer;
    e integer;
    start_at integer;
    close_at integer;
    more boolean;
BEGIN
    IF zelta.erro_find(p_lower, 'ora-02289') >= 0
       OR zelta.erro_word_then_on_same_line(p_lower_text, ARRAY['sequence'], 'does not exist') THEN
        RETURN 'Sequência não encontrada no banco de dados.';
    END IF;

    -- "no such table: X"
    FOREACH kind IN ARRAY ARRAY['table', 'function', 'column', 'view', 'savepoint', 'index'] LOOP
        word := 'no such ' || kind || ':';
        FOREACH occ IN ARRAY zelta.erro_occurrences(p_lower_text, word) LOOP
            EXIT WHEN best >= 0 AND occ >= best;
            p := zelta.erro_skip_blanks(p_text, occ + octet_length(word));
            e := zelta.erro_run_end(p_text, p, ARRAY[44, 59]);  -- , ;
            IF e > p THEN
                best := occ;
                best_name := zelta.erro_slice(p_text, p, e);
                EXIT;
            END IF;
        END LOOP;
    END LOOP;

    -- "relation "X" does not exist", "function f(integer) does not exist"
    closings := zelta.erro_occurrences(p_lower_text, ')');
    FOREACH kind IN ARRAY ARRAY['relation', 'function', 'column', 'object', 'sequence'] LOOP
        FOREACH occ IN ARRAY zelta.erro_occurrences(p_lower_text, kind) LOOP
            EXIT WHEN best >= 0 AND occ >= best;
            p := occ + octet_length(kind);
            CONTINUE WHEN p >= length(p_text) OR get_byte(p_text, p) <> 32;
            p := zelta.erro_skip_blanks(p_text, p);
            IF p < length(p_text) AND get_byte(p_text, p) = 34 THEN
                p := p + 1;
            END IF;
            e := zelta.erro_run_end(p_text, p, ARRAY[34, 40]);  -- " (
            CONTINUE WHEN e = p;
            start_at := p;
            p := e;
            IF p < length(p_text) AND get_byte(p_text, p) = 34 THEN
                p := p + 1;
            END IF;
            IF p < length(p_text) AND get_byte(p_text, p) = 40 THEN
                close_at := zelta.erro_next(closings, p);
                CONTINUE WHEN close_at < 0;
                p := close_at + 1;
            END IF;
            CONTINUE WHEN p >= length(p_text) OR get_byte(p_text, p) <> 32;
            CONTINUE WHEN NOT zelta.erro_at(p_lower, zelta.erro_skip_blanks(p_text, p),
                                            'does not exist');
            best := occ;
            best_name := zelta.erro_slice(p_text, start_at, e);
            EXIT;
        END LOOP;
    END LOOP;

    -- "ORA-04043: object X does not exist"
    word := 'ora-04043: object ';
    FOREACH occ IN ARRAY zelta.erro_occurrences(p_lower_text, word) LOOP
        EXIT WHEN best >= 0 AND occ >= best;
        p := occ + octet_length(word);
        e := zelta.erro_run_end(p_text, p, '{}');
        IF e > p AND zelta.erro_at(p_lower, e, ' does not exist') THEN
            best := occ;
            best_name := zelta.erro_slice(p_text, p, e);
            EXIT;
        END IF;
    END LOOP;

    -- "ORA-00904: "S"."C": invalid identifier"
    word := 'ora-00904:';
    FOREACH occ IN ARRAY zelta.erro_occurrences(p_lower_text, word) LOOP
        EXIT WHEN best >= 0 AND occ >= best;
        p := zelta.erro_skip_blanks(p_text, occ + octet_length(word));
        IF p < length(p_text) AND get_byte(p_text, p) = 34 THEN
            p := p + 1;
        END IF;
        start_at := p;
        e := zelta.erro_run_end(p_text, p, ARRAY[34, 58]);  -- " :
        CONTINUE WHEN e = p;
        p := e;
        more := true;
        WHILE more AND zelta.erro_at(p_lower, p, '"."') LOOP
            e := zelta.erro_run_end(p_text, p + 3, ARRAY[34]);
            IF e = p + 3 THEN
                more := false;
            ELSE
                p := e;
            END IF;
        END LOOP;
        best := occ;
        best_name := zelta.erro_slice(p_text, start_at, p);
        EXIT;
    END LOOP;

    IF best >= 0 AND best_name <> '' THEN
        RETURN 'Objeto não encontrado no banco de dados: ' || zelta.erro_last_name(best_name) || '.';
    END IF;
    RETURN 'Objeto não encontrado no banco de dados.';
END
$$;

-- Length of a technical prefix ("ORA-20001: ", "ERROR:  ") at byte p_from of
-- the lower-cased line [.., p_end), as the offset after it, or p_from when
-- there is none.
CREATE OR REPLACE FUNCTION zelta.erro_prefix_end(p_line bytea, p_from integer, p_end integer)
RETURNS integer
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    p integer := p_from;
    q integer;
    d integer;
    r integer;
    word text;
BEGIN
    WHILE p < p_end AND get_byte(p_line, p) IN (32, 9, 10, 11, 12, 13) LOOP
        p := p + 1;
    END LOOP;
    -- Tried in this order; the first that is followed by a colon counts.
    FOREACH word IN ARRAY ARRAY['ora-', 'pls-'] LOOP
        IF zelta.erro_at(p_line, p, word) THEN
            q := p + 4;
            d := 0;
            WHILE d < 5 AND q < p_end AND get_byte(p_line, q) BETWEEN 48 AND 57 LOOP
                q := q + 1;
                d := d + 1;
            END LOOP;
            IF d = 5 THEN
                r := zelta.erro_after_colon(p_line, q, p_end);
                IF r > 0 THEN
                    RETURN r;
                END IF;
            END IF;
        END IF;
    END LOOP;
    IF zelta.erro_at(p_line, p, 'sqlite error') THEN
        q := p + 12;
        IF q + 1 < p_end AND get_byte(p_line, q) = 32
           AND get_byte(p_line, q + 1) BETWEEN 48 AND 57 THEN
            d := q + 1;
            WHILE d < p_end AND get_byte(p_line, d) BETWEEN 48 AND 57 LOOP
                d := d + 1;
            END LOOP;
            r := zelta.erro_after_colon(p_line, d, p_end);
            IF r > 0 THEN
                RETURN r;
            END IF;
        END IF;
        r := zelta.erro_after_colon(p_line, q, p_end);
        IF r > 0 THEN
            RETURN r;
        END IF;
    END IF;
    FOREACH word IN ARRAY ARRAY['sql error', 'sql logic error'] LOOP
        IF zelta.erro_at(p_line, p, word) THEN
            r := zelta.erro_after_colon(p_line, p + octet_length(word), p_end);
            IF r > 0 THEN
                RETURN r;
            END IF;
        END IF;
    END LOOP;
    IF zelta.erro_at(p_line, p, 'sqlite_') THEN
        q := p + 7;
        d := q;
        WHILE q < p_end AND (get_byte(p_line, q) BETWEEN 97 AND 122 OR get_byte(p_line, q) = 95) LOOP
            q := q + 1;
        END LOOP;
        IF q > d THEN
            r := zelta.erro_after_colon(p_line, q, p_end);
            IF r > 0 THEN
                RETURN r;
            END IF;
        END IF;
    END IF;
    IF zelta.erro_at(p_line, p, 'sqlite') THEN
        q := p + 6;
        IF q < p_end AND get_byte(p_line, q) = 51 THEN  -- 3
            r := zelta.erro_after_colon(p_line, q + 1, p_end);
            IF r > 0 THEN
                RETURN r;
            END IF;
        END IF;
        r := zelta.erro_after_colon(p_line, q, p_end);
        IF r > 0 THEN
            RETURN r;
        END IF;
    END IF;
    FOREACH word IN ARRAY ARRAY['error', 'fatal', 'panic', 'detail', 'hint', 'erro'] LOOP
        IF zelta.erro_at(p_line, p, word) THEN
            r := zelta.erro_after_colon(p_line, p + octet_length(word), p_end);
            IF r > 0 THEN
                RETURN r;
            END IF;
        END IF;
    END LOOP;
    RETURN p_from;
END
$$;

-- After blanks, a colon and blanks from p_pos: the offset after them, or 0.
CREATE OR REPLACE FUNCTION zelta.erro_after_colon(p_line bytea, p_pos integer, p_end integer)
RETURNS integer
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    q integer := p_pos;
BEGIN
    WHILE q < p_end AND get_byte(p_line, q) IN (32, 9, 10, 11, 12, 13) LOOP
        q := q + 1;
    END LOOP;
    IF q >= p_end OR get_byte(p_line, q) <> 58 THEN
        RETURN 0;
    END IF;
    q := q + 1;
    WHILE q < p_end AND get_byte(p_line, q) IN (32, 9, 10, 11, 12, 13) LOOP
        q := q + 1;
    END LOOP;
    RETURN q;
END
$$;

-- Whether the line [p_from, p_end) only tells where in the server code the
-- error happened ("ORA-06512: at ...", "CONTEXT: ...", "LINE 3: ...").
CREATE OR REPLACE FUNCTION zelta.erro_is_call_stack_line(p_line bytea, p_from integer,
                                                         p_end integer)
RETURNS boolean
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    p integer := p_from;
    q integer := -1;
BEGIN
    WHILE p < p_end AND get_byte(p_line, p) IN (32, 9, 10, 11, 12, 13) LOOP
        p := p + 1;
    END LOOP;
    IF zelta.erro_at(p_line, p, 'ora-06512') THEN
        q := p + 9;
    ELSIF zelta.erro_at(p_line, p, 'context') THEN
        q := p + 7;
    ELSIF zelta.erro_at(p_line, p, 'line ') AND p + 5 < p_end
          AND get_byte(p_line, p + 5) BETWEEN 48 AND 57 THEN
        q := p + 5;
        WHILE q < p_end AND get_byte(p_line, q) BETWEEN 48 AND 57 LOOP
            q := q + 1;
        END LOOP;
    END IF;
    IF q < 0 THEN
        RETURN false;
    END IF;
    WHILE q < p_end AND get_byte(p_line, q) IN (32, 9, 10, 11, 12, 13) LOOP
        q := q + 1;
    END LOOP;
    RETURN q < p_end AND get_byte(p_line, q) = 58;
END
$$;

-- Drops the technical prefixes of every line and the lines that are only a
-- call stack, keeping what a person wrote.
CREATE OR REPLACE FUNCTION zelta.erro_kept_lines(p_text bytea, p_lower bytea,
                                                 p_lower_text text)
RETURNS SETOF text
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    start_at integer := 0;
    end_at integer;
    p integer;
    q integer;
    line text;
BEGIN
    FOREACH end_at IN ARRAY zelta.erro_occurrences(p_lower_text, E'\n') || length(p_text) LOOP
        IF NOT zelta.erro_is_call_stack_line(p_lower, start_at, end_at) THEN
            -- Prefixes may be stacked ("ORA-06550: ... PLS-00201: ...").
            p := start_at;
            LOOP
                q := zelta.erro_prefix_end(p_lower, p, end_at);
                EXIT WHEN q = p;
                p := q;
            END LOOP;
            line := zelta.erro_trimmed(p_text, p, end_at);
            IF line <> '' THEN
                RETURN NEXT line;
            END IF;
        END IF;
        start_at := end_at + 1;
    END LOOP;
END
$$;

CREATE OR REPLACE FUNCTION zelta.erro_without_prefixes(p_text bytea, p_lower bytea,
                                                       p_lower_text text)
RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce(string_agg(line, E'\n' ORDER BY n),
                    zelta.erro_trimmed(p_text, 0, length(p_text)))
    FROM zelta.erro_kept_lines(p_text, p_lower, p_lower_text) WITH ORDINALITY AS k(line, n)
$$;

-- ZELTA.PKG_ERRO.MENSAGEM_ERRO(P_MENSAGEM)
CREATE OR REPLACE FUNCTION zelta.pkg_erro__mensagem_erro(p_mensagem text) RETURNS text
LANGUAGE plpgsql STABLE STRICT AS $$
DECLARE
    t bytea := convert_to(p_mensagem, 'UTF8');
    lt text := zelta.erro_lower(p_mensagem);
    lb bytea := convert_to(lt, 'UTF8');
    n integer := length(t);
    result text;
    closings integer[];
    quotes integer[];
    best integer;
    best_name text;
    code text;
    word text;
    occ integer;
    p integer;
    e integer;
    close_at integer;
BEGIN
    -- Before the engine's own words: its lock waits that ran out say both.
    IF strpos(lt, 'ora-00054') > 0 THEN
        RETURN 'Registro em uso por outro usuário: outra sessão o está alterando e não o liberou '
               'a tempo. Aguarde e tente novamente.';
    END IF;
    IF strpos(lt, 'ora-01013') > 0 THEN
        RETURN 'Operação cancelada pelo usuário: o comando interrompido não gravou nada.';
    END IF;
    result := zelta.erro_value_too_large(t, lb);
    IF result IS NOT NULL THEN
        RETURN result;
    END IF;

    result := zelta.erro_engine_trouble(t, lb);
    IF result IS NOT NULL THEN
        RETURN result;
    END IF;

    IF strpos(lt, 'ora-03113') > 0 OR strpos(lt, 'ora-03114') > 0 OR strpos(lt, 'ora-12541') > 0
       OR strpos(lt, 'ora-03135') > 0 OR strpos(lt, 'ora-12170') > 0
       OR strpos(lt, 'disk i/o error') > 0 OR strpos(lt, 'server closed the connection') > 0
       OR strpos(lt, 'could not connect to server') > 0
       OR strpos(lt, 'no connection to the server') > 0
       OR strpos(lt, 'terminating connection') > 0
       OR zelta.erro_word_then_on_same_line(lt, ARRAY['connection to server'], 'failed') THEN
        RETURN 'Conexão com o banco de dados perdida ou indisponível. Verifique a rede e '
               'entre novamente no sistema.';
    END IF;

    IF strpos(lt, 'ora-00001') > 0 OR strpos(lt, 'unique constraint failed') > 0
       OR strpos(lt, 'primary key must be unique') > 0
       OR strpos(lt, 'duplicate key value violates') > 0 THEN
        RETURN 'Registro já existe: não é permitido gravar um valor duplicado.';
    END IF;

    IF strpos(lt, 'ora-02291') > 0
       OR zelta.erro_followed_within_two_lines(lt, 'violates foreign key constraint',
                                               'is not present') THEN
        RETURN 'Registro relacionado não encontrado: informe um valor que exista no cadastro.';
    END IF;
    IF strpos(lt, 'ora-02292') > 0
       OR zelta.erro_followed_within_two_lines(lt, 'violates foreign key constraint',
                                               'is still referenced') THEN
        RETURN 'Registro não pode ser excluído ou alterado: existem outros registros que '
               'dependem dele.';
    END IF;
    IF strpos(lt, 'foreign key constraint failed') > 0 OR strpos(lt, 'violates foreign key') > 0 THEN
        RETURN 'Operação não permitida: o registro se refere a um registro inexistente ou '
               'possui registros dependentes.';
    END IF;

    closings := zelta.erro_occurrences(lt, ')');
    quotes := zelta.erro_occurrences(lt, '"');

    -- A mandatory field left empty; the earliest way of naming it wins.
    best := -1;
    best_name := '';
    word := 'not null constraint failed:';
    FOREACH occ IN ARRAY zelta.erro_occurrences(lt, word) LOOP
        p := zelta.erro_skip_blanks(t, occ + octet_length(word));
        e := zelta.erro_run_end(t, p, ARRAY[44]);
        IF e > p THEN
            best := occ;
            best_name := zelta.erro_slice(t, p, e);
            EXIT;
        END IF;
    END LOOP;
    FOREACH code IN ARRAY ARRAY['ora-01400: cannot ', 'ora-01407: cannot '] LOOP
        FOREACH occ IN ARRAY zelta.erro_occurrences(lt, code) LOOP
            EXIT WHEN best >= 0 AND occ >= best;
            p := occ + octet_length(code);
            IF zelta.erro_at(lb, p, 'insert ') OR zelta.erro_at(lb, p, 'update ') THEN
                p := p + 7;
            ELSE
                CONTINUE;
            END IF;
            IF zelta.erro_at(lb, p, 'null into ') THEN
                p := p + 10;
            END IF;
            CONTINUE WHEN p >= n OR get_byte(t, p) <> 40;
            close_at := zelta.erro_next(closings, p);
            CONTINUE WHEN close_at < 0;
            best := occ;
            best_name := zelta.erro_slice(t, p, close_at + 1);
            EXIT;
        END LOOP;
    END LOOP;
    word := 'null value in column "';
    FOREACH occ IN ARRAY zelta.erro_occurrences(lt, word) LOOP
        EXIT WHEN best >= 0 AND occ >= best;
        p := occ + octet_length(word);
        close_at := zelta.erro_next(quotes, p);
        CONTINUE WHEN close_at < 0 OR close_at = p;
        best := occ;
        best_name := zelta.erro_slice(t, p, close_at);
        EXIT;
    END LOOP;
    IF best >= 0 THEN
        best_name := zelta.erro_last_name(best_name);
        RETURN CASE WHEN coalesce(best_name, '') = '' THEN 'Campo obrigatório não informado.'
                    ELSE 'Campo obrigatório não informado: ' || best_name || '.' END;
    END IF;

    -- A value a rule refused; the earliest way of naming the rule wins.
    best := -1;
    best_name := '';
    word := 'check constraint failed:';
    FOREACH occ IN ARRAY zelta.erro_occurrences(lt, word) LOOP
        p := zelta.erro_skip_blanks(t, occ + octet_length(word));
        e := zelta.erro_run_end(t, p, ARRAY[44]);
        IF e > p THEN
            best := occ;
            best_name := zelta.erro_slice(t, p, e);
            EXIT;
        END IF;
    END LOOP;
    word := 'ora-02290: check constraint (';
    FOREACH occ IN ARRAY zelta.erro_occurrences(lt, word) LOOP
        EXIT WHEN best >= 0 AND occ >= best;
        p := occ + octet_length(word);
        close_at := zelta.erro_next(closings, p);
        CONTINUE WHEN close_at < 0;
        best := occ;
        best_name := zelta.erro_slice(t, p, close_at);
        EXIT;
    END LOOP;
    word := 'violates check constraint "';
    FOREACH occ IN ARRAY zelta.erro_occurrences(lt, word) LOOP
        EXIT WHEN best >= 0 AND occ >= best;
        p := occ + octet_length(word);
        close_at := zelta.erro_next(quotes, p);
        CONTINUE WHEN close_at < 0 OR close_at = p;
        best := occ;
        best_name := zelta.erro_slice(t, p, close_at);
        EXIT;
    END LOOP;
    FOREACH word IN ARRAY ARRAY['check constraint failed', 'ora-02290'] LOOP
        occ := zelta.erro_find(lb, word);
        IF occ >= 0 AND (best < 0 OR occ < best) THEN
            best := occ;
            best_name := '';
        END IF;
    END LOOP;
    IF best >= 0 THEN
        best_name := zelta.erro_last_name(best_name);
        RETURN CASE WHEN coalesce(best_name, '') = '' THEN 'Valor não permitido para o registro.'
                    ELSE 'Valor não permitido para o registro (regra ' || best_name || ').' END;
    END IF;

    IF strpos(lt, 'no such table') > 0 OR strpos(lt, 'no such function') > 0
       OR strpos(lt, 'no such column') > 0 OR strpos(lt, 'no such view') > 0
       OR strpos(lt, 'ora-00942') > 0 OR strpos(lt, 'ora-02289') > 0
       OR strpos(lt, 'ora-04043') > 0 OR strpos(lt, 'ora-06550') > 0
       OR strpos(lt, 'ora-00904') > 0
       OR zelta.erro_word_then_on_same_line(lt, ARRAY['relation', 'function', 'column', 'sequence'],
                                            'does not exist') THEN
        RETURN zelta.erro_missing_object(t, lb, lt);
    END IF;

    RETURN zelta.erro_without_prefixes(t, lb, lt);
END
$$;
