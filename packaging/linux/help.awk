# Reads a program's --help and writes either its manual page (mode=man) or
# the list of its options for the shell completion (mode=options), so that
# both follow the help as it is and nothing lists the options a second time.
#
# The help is read as this program writes it:
#   - the first line is "用法：NAME ARGUMENTS" (or "Usage: ...");
#   - paragraphs are separated by an empty line; a line that is not
#     indented and ends in "：" (or ":") heads a group of options;
#   - an option line starts with blanks and "-"; its names (and an argument,
#     as in "-x, --exclude=模式" or "-x 模式") end at the first run of two or
#     more blanks, after which its description begins; a line indented
#     further continues the description;
#   - a line that starts with "退出状态：" (or "Exit status:") opens the EXIT
#     STATUS section, one that starts with "例子：" (or "Example") the EXAMPLES
#     section; an indented line outside the options is shown as it stands
#     (a command).
#
# mode=options prints one line per option name: the name, then "argument"
# when it takes one, else "flag".
#
# mode=man takes besides: name (the installed name, for the title), version,
# date, summary (the NAME line's description) and see_also (a roff line for
# the SEE ALSO section, or empty). Run it with LC_ALL=C: it works on bytes.

function roff(text) {
  gsub(/\\/, "\\e", text)
  gsub(/-/, "\\-", text)
  if (text ~ /^[.']/) text = "\\&" text
  return text
}

# Joins the lines of one paragraph the way the help wraps them: the line
# break is a blank between two ASCII characters, but none between two
# Chinese ones (roff's \c joins two input lines without one; \: lets roff
# break the line there still, as it cannot between Chinese characters).
# Chinese text has no blanks to break at, so roff may also break after a
# full-width comma, semicolon, colon, enumeration comma or full stop.
function text_line(text) {
  joined = 0
  if (pending != "") {
    if (pending ~ /[\200-\377]$/ && text ~ /^[\200-\377]/) {
      pending = pending "\\c"
      joined = 1
    }
    print pending
  }
  text = roff(text)
  gsub(/(，|；|：|、|。)/, "&\\:", text)
  sub(/\\:$/, "", text)
  pending = (joined ? "\\:" : "") text
}

function flush() {
  if (pending != "") print pending
  pending = ""
}

function section(title) {
  flush()
  end_verbatim()
  print ".SH " title
  open_paragraph = 0
}

function paragraph() {
  flush()
  end_verbatim()
  if (open_paragraph) print ".PP"
  open_paragraph = 1
}

function verbatim(text) {
  flush()
  if (!in_verbatim) {
    print ".PP"
    print ".RS"
    print ".nf"
    in_verbatim = 1
  }
  sub(/^ +/, "", text)
  print roff(text)
}

function end_verbatim() {
  if (in_verbatim) {
    print ".fi"
    print ".RE"
    in_verbatim = 0
  }
}

# The option names and argument of an option line (up to the first run of
# two blanks), and where its description starts (0 when it has none).
function split_option(line,    start) {
  sub(/^ +/, "", line)
  start = match(line, /  +/)
  if (start) {
    option_names = substr(line, 1, start - 1)
    option_text = substr(line, start + RLENGTH)
  } else {
    option_names = line
    option_text = ""
  }
}

function print_options(names,    count, words, i, word, argument) {
  argument = (names ~ /[=<]/ || names ~ /(^|, *)-[^ ,]+ +[^-]/)
  count = split(names, words, /[ ,=]+/)
  for (i = 1; i <= count; i++) {
    word = words[i]
    if (word ~ /^--?[A-Za-z0-9]/) print word, (argument ? "argument" : "flag")
  }
}

# An option's names in bold, an argument in italics.
function roff_option(names,    count, words, separators, i, out, word) {
  out = ""
  while (names != "") {
    if (match(names, /^--?[A-Za-z0-9][A-Za-z0-9-]*/)) {
      out = out "\\fB" roff(substr(names, 1, RLENGTH)) "\\fR"
    } else if (match(names, /^[ ,=[\]]+/)) {
      out = out roff(substr(names, 1, RLENGTH))
    } else {
      match(names, /^[^ ,=[\]]+/)
      out = out "\\fI" roff(substr(names, 1, RLENGTH)) "\\fR"
    }
    names = substr(names, RLENGTH + 1)
  }
  return out
}

BEGIN {
  line_number = 0
  in_options = 0
  pending = ""
  if (mode == "man") {
    title = toupper(name)
    print ".\\\" Made from `" name " --help` when the program is built (packaging/linux/help.awk):"
    print ".\\\" change the help, not this page."
    print ".TH " roff(title) " 1 \"" date "\" \"bookcull " version "\" \"User Commands\""
    print ".ad l"
    print ".nh"
    print ".SH NAME"
    print roff(name) " \\- " roff(summary)
  }
}

{
  sub(/\r$/, "")
  line_number++
}

mode == "options" {
  if ($0 ~ /^ +-/) {
    split_option($0)
    print_options(option_names)
  }
  next
}

line_number == 1 && /^(用法：|Usage: )/ {
  sub(/^(用法：|Usage: ) */, "")
  program = $1
  sub(/^[^ ]+ */, "")
  print ".SH SYNOPSIS"
  print ".B " roff(program)
  if ($0 != "") print roff($0)
  section("DESCRIPTION")
  next
}

/^$/ {
  flush()
  end_verbatim()
  in_options = 0
  new_paragraph = 1
  next
}

# A line not indented ends an option's description.
/^[^ ]/ && in_options {
  in_options = 0
  new_paragraph = 1
}

# The heading of a group of options: a line of its own, not indented, that
# ends in a colon.
/^[^ ].*(：|:)$/ && !/^(退出状态|Exit status|例子|Example)/ {
  if (!seen_options) section("OPTIONS")
  seen_options = 1
  flush()
  end_verbatim()
  heading = $0
  sub(/(：|:)$/, "", heading)
  print ".SS " roff(heading)
  open_paragraph = 0
  new_paragraph = 0
  next
}

/^ +-/ {
  if (!seen_options) section("OPTIONS")
  seen_options = 1
  in_options = 1
  flush()
  split_option($0)
  print ".TP"
  print roff_option(option_names)
  # The description on a line of its own, however short the names.
  print ".br"
  open_paragraph = 1
  if (option_text != "") text_line(option_text)
  next
}

in_options && /^ / {
  sub(/^ +/, "")
  text_line($0)
  next
}

/^(退出状态：|Exit status:)/ {
  section("\"EXIT STATUS\"")
  sub(/^(退出状态：|Exit status:) */, "")
  text_line($0)
  new_paragraph = 0
  next
}

/^(例子|Examples?)/ {
  section("EXAMPLES")
  sub(/^(例子|Examples?)(：|:)? */, "")
  if ($0 != "") text_line($0)
  new_paragraph = 0
  next
}

/^ / {
  verbatim($0)
  next
}

{
  if (new_paragraph || in_verbatim) paragraph()
  new_paragraph = 0
  open_paragraph = 1
  text_line($0)
}

END {
  if (mode == "man") {
    flush()
    end_verbatim()
    if (see_also != "") {
      print ".SH \"SEE ALSO\""
      print see_also
    }
  }
}
