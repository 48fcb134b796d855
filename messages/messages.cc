// Message table and console writer. Each row holds one text in two
// languages: the Japanese as readable UTF-8 and as its Shift-JIS bytes,
// written as escapes so that the source stays UTF-8, and the English, which
// is ASCII and the same bytes in every encoding. The EUC-JP form of every
// Japanese row is computed from its Shift-JIS bytes when the program is
// compiled. A unit test holds every Shift-JIS and EUC-JP row against iconv;
// the build holds the rows in id order and the English rows to ASCII.
#include "messages/messages.h"

#include <cstdio>
#include <cstring>

#include "platform/exit_status.h"
#include "platform/platform.h"

namespace {

struct message_row {
  message_id id;
  const char* utf8;
  const char* shift_jis;
  const char* english;
};

}  // namespace

// In message_id order, which the static_asserts below check.
// clang-format off
static constexpr message_row MESSAGES[] = {
  // usage 1: program name, version and author
  { MSG_USAGE_TITLE, "ＫＵＲＶＥＸ．ＥＸＥ version 1.1 by ぽろにか",
    "\x82j\x82t\x82q\x82u\x82" "d\x82w\x81" "D\x82" "d\x82w\x82" "d version 1.1 by \x82\xdb\x82\xeb\x82\xc9\x82\xa9",
    "KURVEX.EXE version 1.1 by Poronika" },
  // usage 2: "formula;lower;upper;increment" output file
  { MSG_USAGE_SYNOPSIS, "Usage：KURVEX -option \"数式;下限;上限;増分\" 出力ファイル",
    "Usage\x81" "FKURVEX -option \"\x90\x94\x8e\xae;\x89\xba\x8c\xc0;\x8f\xe3\x8c\xc0;\x91\x9d\x95\xaa\" \x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b",
    "Usage: KURVEX -option \"formula;lower;upper;increment\" output-file" },
  // usage 3: computes a formula in x and creates the output file
  { MSG_USAGE_PURPOSE, "　　　　ｘを含んだ数式を計算し出力ファイルを作ります",
    "\x81@\x81@\x81@\x81@\x82\x98\x82\xf0\x8a\xdc\x82\xf1\x82\xbe\x90\x94\x8e\xae\x82\xf0\x8cv\x8eZ\x82\xb5\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x8d\xec\x82\xe8\x82\xdc\x82\xb7",
    "        Evaluates a formula in x and writes the output file" },
  // usage 4: -R runs ZEP after creating the output file
  { MSG_USAGE_OPTION, "Option  -R  出力ファイルを作成後、ＺＥＰを実行します",
    "Option  -R  \x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x8d\xec\x90\xac\x8c\xe3\x81" "A\x82y\x82" "d\x82o\x82\xf0\x8e\xc0\x8ds\x82\xb5\x82\xdc\x82\xb7",
    "Option  -R  runs ZEP on the output file once it is written" },
  // usage 5: built-in operators
  { MSG_USAGE_OPERATORS, "組み込み演算子 (,);^;*,/;MOD;+,-",
    "\x91g\x82\xdd\x8d\x9e\x82\xdd\x89\x89\x8eZ\x8eq (,);^;*,/;MOD;+,-",
    "Operators      (,);^;*,/;MOD;+,-" },
  // usage 6: built-in functions
  { MSG_USAGE_FUNCTIONS_1, "組み込み関数   SIN,COS,TAN,ASIN,ACOS,ATAN",
    "\x91g\x82\xdd\x8d\x9e\x82\xdd\x8a\xd6\x90\x94   SIN,COS,TAN,ASIN,ACOS,ATAN",
    "Functions      SIN,COS,TAN,ASIN,ACOS,ATAN" },
  // usage 7
  { MSG_USAGE_FUNCTIONS_2, "               SINH,COSH,TANH,RAD,DEG",
    "               SINH,COSH,TANH,RAD,DEG",
    "               SINH,COSH,TANH,RAD,DEG" },
  // usage 8
  { MSG_USAGE_FUNCTIONS_3, "               LN,LOG,EXP,TEN",
    "               LN,LOG,EXP,TEN",
    "               LN,LOG,EXP,TEN" },
  // usage 9
  { MSG_USAGE_FUNCTIONS_4, "               SQRT,ABS,SGN,INT",
    "               SQRT,ABS,SGN,INT",
    "               SQRT,ABS,SGN,INT" },
  // usage 10: built-in constants
  { MSG_USAGE_CONSTANTS, "組み込み定数   E,PI",
    "\x91g\x82\xdd\x8d\x9e\x82\xdd\x92\xe8\x90\x94   E,PI",
    "Constants      E,PI" },
  // an invalid option was found
  { MSG_BAD_OPTION, "無効なオプションを発見しました",
    "\x96\xb3\x8c\xf8\x82\xc8\x83I\x83v\x83V\x83\x87\x83\x93\x82\xf0\x94\xad\x8c\xa9\x82\xb5\x82\xdc\x82\xb5\x82\xbd",
    "Invalid option" },
  // the formula is too long
  { MSG_TABLE_TOO_LONG, "数式が長すぎます",
    "\x90\x94\x8e\xae\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7",
    "The formula is too long" },
  // "an error occurred at character N of the formula": before N
  { MSG_BAD_WORD_BEFORE, "数式の",
    "\x90\x94\x8e\xae\x82\xcc",
    "Error at character " },
  // and after N
  { MSG_BAD_WORD_AFTER, "文字目でエラーが発生しました",
    "\x95\xb6\x8e\x9a\x96\xda\x82\xc5\x83G\x83\x89\x81[\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd",
    " of the formula" },
  // there is no formula
  { MSG_NO_FORMULA, "数式がありません",
    "\x90\x94\x8e\xae\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
    "The formula is missing" },
  // no lower limit of x is given
  { MSG_NO_LOWER, "ｘの下限が指定されていません",
    "\x82\x98\x82\xcc\x89\xba\x8c\xc0\x82\xaa\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1",
    "The lower limit of x is missing" },
  // x must not be used in the lower-limit expression
  { MSG_X_IN_LOWER, "ｘの下限の式にｘを使ってはいけません",
    "\x82\x98\x82\xcc\x89\xba\x8c\xc0\x82\xcc\x8e\xae\x82\xc9\x82\x98\x82\xf0\x8eg\x82\xc1\x82\xc4\x82\xcd\x82\xa2\x82\xaf\x82\xdc\x82\xb9\x82\xf1",
    "The lower limit of x must not use x" },
  // no upper limit of x is given
  { MSG_NO_UPPER, "ｘの上限が指定されていません",
    "\x82\x98\x82\xcc\x8f\xe3\x8c\xc0\x82\xaa\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1",
    "The upper limit of x is missing" },
  // x must not be used in the upper-limit expression
  { MSG_X_IN_UPPER, "ｘの上限の式にｘを使ってはいけません",
    "\x82\x98\x82\xcc\x8f\xe3\x8c\xc0\x82\xcc\x8e\xae\x82\xc9\x82\x98\x82\xf0\x8eg\x82\xc1\x82\xc4\x82\xcd\x82\xa2\x82\xaf\x82\xdc\x82\xb9\x82\xf1",
    "The upper limit of x must not use x" },
  // no increment of x is given
  { MSG_NO_INCREMENT, "ｘの増分が指定されていません",
    "\x82\x98\x82\xcc\x91\x9d\x95\xaa\x82\xaa\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1",
    "The increment of x is missing" },
  // x must not be used in the increment expression
  { MSG_X_IN_INCREMENT, "ｘの増分の式にｘを使ってはいけません",
    "\x82\x98\x82\xcc\x91\x9d\x95\xaa\x82\xcc\x8e\xae\x82\xc9\x82\x98\x82\xf0\x8eg\x82\xc1\x82\xc4\x82\xcd\x82\xa2\x82\xaf\x82\xdc\x82\xb9\x82\xf1",
    "The increment of x must not use x" },
  // the output file cannot be opened
  { MSG_CANNOT_OPEN, "出力ファイルが開けません",
    "\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1",
    "Cannot open the output file" },
  // the output file cannot be written
  { MSG_CANNOT_WRITE, "出力ファイルに書き込めません",
    "\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1",
    "Cannot write to the output file" },
  // the output file is in use by another KURVEX (its lock is held)
  { MSG_DATA_FILE_IN_USE, "出力ファイルは他のＫＵＲＶＥＸが使用中です",
    "\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xcd\x91\xbc\x82\xcc\x82j\x82t\x82q\x82u\x82" "d\x82w\x82\xaa\x8eg\x97p\x92\x86\x82\xc5\x82\xb7",
    "The output file is in use by another KURVEX" },
  // the increment of x is zero
  { MSG_ZERO_INCREMENT, "ｘの増分が０です",
    "\x82\x98\x82\xcc\x91\x9d\x95\xaa\x82\xaa\x82O\x82\xc5\x82\xb7",
    "The increment of x is zero" },
  // the increment of x is too small
  { MSG_INCREMENT_TOO_SMALL, "ｘの増分が小さすぎます",
    "\x82\x98\x82\xcc\x91\x9d\x95\xaa\x82\xaa\x8f\xac\x82\xb3\x82\xb7\x82\xac\x82\xdc\x82\xb7",
    "The increment of x is too small" },
  // the launch: the file name holds a character that the command
  // interpreter would take away or that no file name has (Windows)
  { MSG_LAUNCH_NAME_UNSAFE, "ＺＥＰに渡せない文字がファイル名にあります",
    "\x82y\x82" "d\x82o\x82\xc9\x93n\x82\xb9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x83t\x83@\x83" "C\x83\x8b\x96\xbc\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7",
    "The file name has a character that cannot be passed to ZEP" },
  // in the formula
  { MSG_PREFIX_FORMULA, "計算式において",
    "\x8cv\x8eZ\x8e\xae\x82\xc9\x82\xa8\x82\xa2\x82\xc4",
    "In the formula: " },
  // in the lower-limit formula
  { MSG_PREFIX_LOWER, "下限の計算式において",
    "\x89\xba\x8c\xc0\x82\xcc\x8cv\x8eZ\x8e\xae\x82\xc9\x82\xa8\x82\xa2\x82\xc4",
    "In the lower limit: " },
  // in the upper-limit formula
  { MSG_PREFIX_UPPER, "上限の計算式において",
    "\x8f\xe3\x8c\xc0\x82\xcc\x8cv\x8eZ\x8e\xae\x82\xc9\x82\xa8\x82\xa2\x82\xc4",
    "In the upper limit: " },
  // in the increment formula
  { MSG_PREFIX_INCREMENT, "増分の計算式において",
    "\x91\x9d\x95\xaa\x82\xcc\x8cv\x8eZ\x8e\xae\x82\xc9\x82\xa8\x82\xa2\x82\xc4",
    "In the increment: " },
  // a grammatical error was found
  { MSG_ERR_SYNTAX, "文法上のエラーが見つかりました",
    "\x95\xb6\x96@\x8f\xe3\x82\xcc\x83G\x83\x89\x81[\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb5\x82\xbd",
    "syntax error" },
  // a ')' has no matching '('
  { MSG_ERR_NO_LPAREN, "）に対応する（がありません",
    "\x81j\x82\xc9\x91\xce\x89\x9e\x82\xb7\x82\xe9\x81i\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
    "a ')' has no matching '('" },
  // a '(' has no matching ')'
  { MSG_ERR_NO_RPAREN, "（に対応する）がありません",
    "\x81i\x82\xc9\x91\xce\x89\x9e\x82\xb7\x82\xe9\x81j\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
    "a '(' has no matching ')'" },
  // a function name is not followed by '('
  { MSG_ERR_BAD_CALL, "関数の呼出方法が間違っています",
    "\x8a\xd6\x90\x94\x82\xcc\x8c\xc4\x8fo\x95\xfb\x96@\x82\xaa\x8a\xd4\x88\xe1\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7",
    "a function name is not followed by '('" },
  // --- zep, the graph viewer
  // usage 1: zep's synopsis: options, up to eight data files
  { MSG_ZEP_USAGE_SYNOPSIS, "Usage：ZEP [オプション] [-L]データファイル...（８つまで）",
    "Usage\x81" "FZEP [\x83I\x83v\x83V\x83\x87\x83\x93] [-L]\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b...\x81i\x82W\x82\xc2\x82\xdc\x82\xc5\x81j",
    "Usage: ZEP [options] [-L]datafile... (up to eight)" },
  // usage 2: draws the graph of a data file (- is standard input)
  { MSG_ZEP_USAGE_PURPOSE, "　　　　データファイル（- は標準入力）のグラフを表示します",
    "\x81@\x81@\x81@\x81@\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b\x81i- \x82\xcd\x95W\x8f\x80\x93\xfc\x97\xcd\x81j\x82\xcc\x83O\x83\x89\x83t\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7",
    "        Draws the graph of the data files (- is standard input)" },
  // usage 3: -o writes an SVG picture to the file
  { MSG_ZEP_USAGE_SVG, "-o FILE       ＳＶＧ画像をファイルに書きます（- は標準出力）",
    "-o FILE       \x82r\x82u\x82" "f\x89\xe6\x91\x9c\x82\xf0\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x82\xdc\x82\xb7\x81i- \x82\xcd\x95W\x8f\x80\x8fo\x97\xcd\x81j",
    "-o FILE       writes an SVG picture to FILE (- is standard output)" },
  // usage 4: --ascii draws with ASCII characters
  { MSG_ZEP_USAGE_ASCII, "--ascii       ＡＳＣＩＩ文字で描きます",
    "--ascii       \x82`\x82r\x82" "b\x82h\x82h\x95\xb6\x8e\x9a\x82\xc5\x95`\x82\xab\x82\xdc\x82\xb7",
    "--ascii       draws with ASCII characters" },
  // usage 5: --unicode draws with braille characters
  { MSG_ZEP_USAGE_UNICODE, "--unicode     点字の文字で描きます",
    "--unicode     \x93_\x8e\x9a\x82\xcc\x95\xb6\x8e\x9a\x82\xc5\x95`\x82\xab\x82\xdc\x82\xb7",
    "--unicode     draws with braille characters" },
  // usage 6: --size: columns x lines, pixels for SVG
  { MSG_ZEP_USAGE_SIZE, "--size WxH    大きさ（桁数x行数、ＳＶＧでは画素数）",
    "--size WxH    \x91\xe5\x82\xab\x82\xb3\x81i\x8c\x85\x90\x94x\x8ds\x90\x94\x81" "A\x82r\x82u\x82" "f\x82\xc5\x82\xcd\x89\xe6\x91" "f\x90\x94\x81j",
    "--size WxH    the size (columns x lines; pixels for SVG)" },
  // usage 7: ZEP_SVG=FILE works as -o FILE
  { MSG_ZEP_USAGE_ENVIRONMENT, "環境変数 ZEP_SVG=FILE は -o FILE と同じです",
    "\x8a\xc2\x8b\xab\x95\xcf\x90\x94 ZEP_SVG=FILE \x82\xcd -o FILE \x82\xc6\x93\xaf\x82\xb6\x82\xc5\x82\xb7",
    "ZEP_SVG=FILE in the environment works as -o FILE" },
  // the data file cannot be opened
  { MSG_ZEP_CANNOT_OPEN, "データファイルが開けません",
    "\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1",
    "Cannot open the data file" },
  // the data file cannot be read
  { MSG_ZEP_CANNOT_READ, "データファイルが読めません",
    "\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1",
    "Cannot read the data file" },
  // "line N of the data file ...": before N
  { MSG_ZEP_LINE_BEFORE, "データファイルの",
    "\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b\x82\xcc",
    "Line " },
  // after N: ... is not two numbers
  { MSG_ZEP_MALFORMED_AFTER, "行目が二つの数値ではありません",
    "\x8ds\x96\xda\x82\xaa\x93\xf1\x82\xc2\x82\xcc\x90\x94\x92l\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
    " of the data file is not two numbers" },
  // after N: ... is too long (its two fields take more than 1024 bytes)
  { MSG_ZEP_TOO_LONG_AFTER, "行目が長すぎます",
    "\x8ds\x96\xda\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7",
    " of the data file is too long" },
  // the SVG file cannot be written
  { MSG_ZEP_CANNOT_WRITE, "ＳＶＧファイルに書き込めません",
    "\x82r\x82u\x82" "f\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1",
    "Cannot write to the SVG file" },
  // standard output cannot be written (the picture, or the usage text)
  { MSG_ZEP_CANNOT_WRITE_OUTPUT, "標準出力に書き込めません",
    "\x95W\x8f\x80\x8fo\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1",
    "Cannot write to standard output" },
  // the temporary file that holds standard input (or a pipe) cannot be
  // written
  { MSG_ZEP_CANNOT_SPOOL, "一時ファイルに書き込めません",
    "\x88\xea\x8e\x9e\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1",
    "Cannot write to a temporary file" },
  // there is no point to show
  { MSG_ZEP_NO_POINTS, "表示できる点がありません",
    "\x95\x5c\x8e\xa6\x82\xc5\x82\xab\x82\xe9\x93_\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
    "No points to show" },
  // summary: "N points"
  { MSG_ZEP_POINTS, "点",
    "\x93_",
    "points" },
  // summary: "gaps N"
  { MSG_ZEP_GAPS, "欠損",
    "\x8c\x87\x91\xb9",
    "gaps" },
  // summary: "off the scale N"
  { MSG_ZEP_CLIPPED, "範囲外",
    "\x94\xcd\x88\xcd\x8aO",
    "off scale" },
  // usage 8: --title TEXT: the title (default: the file name)
  { MSG_ZEP_USAGE_TITLE, "--title TEXT  表題（既定はファイル名）",
    "--title TEXT  \x95\x5c\x91\xe8\x81i\x8a\xf9\x92\xe8\x82\xcd\x83t\x83@\x83" "C\x83\x8b\x96\xbc\x81j",
    "--title TEXT  the title (the file name by default)" },
  // usage 9: --xlabel TEXT: the name of the x axis
  { MSG_ZEP_USAGE_XLABEL, "--xlabel TEXT ｘ軸の名前",
    "--xlabel TEXT \x82\x98\x8e\xb2\x82\xcc\x96\xbc\x91O",
    "--xlabel TEXT the name of the x axis" },
  // usage 10: --ylabel TEXT: the name of the y axis
  { MSG_ZEP_USAGE_YLABEL, "--ylabel TEXT ｙ軸の名前",
    "--ylabel TEXT \x82\x99\x8e\xb2\x82\xcc\x96\xbc\x91O",
    "--ylabel TEXT the name of the y axis" },
  // usage 11: --xlim A:B: the range of x (an end left empty is automatic)
  { MSG_ZEP_USAGE_XLIM, "--xlim A:B    ｘ軸の範囲（片方を空けると自動）",
    "--xlim A:B    \x82\x98\x8e\xb2\x82\xcc\x94\xcd\x88\xcd\x81i\x95\xd0\x95\xfb\x82\xf0\x8b\xf3\x82\xaf\x82\xe9\x82\xc6\x8e\xa9\x93\xae\x81j",
    "--xlim A:B    the range of x (an end left empty is automatic)" },
  // usage 12: --ylim A:B: the range of y (an end left empty is automatic)
  { MSG_ZEP_USAGE_YLIM, "--ylim A:B    ｙ軸の範囲（片方を空けると自動）",
    "--ylim A:B    \x82\x99\x8e\xb2\x82\xcc\x94\xcd\x88\xcd\x81i\x95\xd0\x95\xfb\x82\xf0\x8b\xf3\x82\xaf\x82\xe9\x82\xc6\x8e\xa9\x93\xae\x81j",
    "--ylim A:B    the range of y (an end left empty is automatic)" },
  // usage 13: --log x|y|xy: logarithmic axes
  { MSG_ZEP_USAGE_LOG, "--log x|y|xy  対数の軸",
    "--log x|y|xy  \x91\xce\x90\x94\x82\xcc\x8e\xb2",
    "--log x|y|xy  logarithmic axes" },
  // usage 14: --using X:Y: the numbers of the fields drawn (default 1:2)
  { MSG_ZEP_USAGE_USING, "--using X:Y   描く欄の番号か名前（既定は 1:2）",
    "--using X:Y   \x95`\x82\xad\x97\x93\x82\xcc\x94\xd4\x8d\x86\x82\xa9\x96\xbc\x91O\x81i\x8a\xf9\x92\xe8\x82\xcd 1:2\x81j",
    "--using X:Y   the numbers or names of the fields drawn (1:2 by default)" },
  // usage 15: --color WHEN: colour in the terminal (auto, always, never)
  { MSG_ZEP_USAGE_COLOR, "--color WHEN  端末の色（auto、always、never）",
    "--color WHEN  \x92[\x96\x96\x82\xcc\x90" "F\x81iauto\x81" "Aalways\x81" "Anever\x81j",
    "--color WHEN  colour in the terminal (auto, always, never)" },
  // usage 16: --help shows this text
  { MSG_ZEP_USAGE_HELP, "--help        この説明を表示します",
    "--help        \x82\xb1\x82\xcc\x90\xe0\x96\xbe\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7",
    "--help        shows this text" },
  // usage 17: --version shows the version
  { MSG_ZEP_USAGE_VERSION, "--version     版を表示します",
    "--version     \x94\xc5\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7",
    "--version     shows the version" },
  // more than eight data files
  { MSG_ZEP_TOO_MANY_FILES, "データファイルは８つまでです",
    "\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b\x82\xcd\x82W\x82\xc2\x82\xdc\x82\xc5\x82\xc5\x82\xb7",
    "At most eight data files can be drawn" },
  // an end of a range is not a number
  { MSG_ZEP_BAD_LIMIT, "範囲の端が数値ではありません",
    "\x94\xcd\x88\xcd\x82\xcc\x92[\x82\xaa\x90\x94\x92l\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
    "An end of the range is not a number" },
  // a range is empty or reversed
  { MSG_ZEP_BAD_RANGE, "範囲が空か逆向きです",
    "\x94\xcd\x88\xcd\x82\xaa\x8b\xf3\x82\xa9\x8bt\x8c\xfc\x82\xab\x82\xc5\x82\xb7",
    "The range is empty or reversed" },
  // the range of a logarithmic axis must be positive
  { MSG_ZEP_LOG_RANGE, "対数の軸の範囲は正の数でなければなりません",
    "\x91\xce\x90\x94\x82\xcc\x8e\xb2\x82\xcc\x94\xcd\x88\xcd\x82\xcd\x90\xb3\x82\xcc\x90\x94\x82\xc5\x82\xc8\x82\xaf\x82\xea\x82\xce\x82\xc8\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
    "The range of a logarithmic axis must be positive" },
  // --log takes one of x, y, xy
  { MSG_ZEP_BAD_LOG, "--log には x、y、xy のどれかを指定します",
    "--log \x82\xc9\x82\xcd x\x81" "Ay\x81" "Axy \x82\xcc\x82\xc7\x82\xea\x82\xa9\x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xdc\x82\xb7",
    "--log takes x, y or xy" },
  // --using takes two field numbers from 1 to 512 as X:Y
  { MSG_ZEP_BAD_FIELDS, "--using には X:Y の形で１から５１２までの欄の番号か見出しの名前を指定します",
    "--using \x82\xc9\x82\xcd X:Y \x82\xcc\x8c`\x82\xc5\x82P\x82\xa9\x82\xe7\x82T\x82P\x82Q\x82\xdc\x82\xc5\x82\xcc\x97\x93\x82\xcc\x94\xd4\x8d\x86\x82\xa9\x8c\xa9\x8fo\x82\xb5\x82\xcc\x96\xbc\x91O\x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xdc\x82\xb7",
    "--using takes two fields as X:Y, by number from 1 to 512 or by header name" },
  // --color takes one of auto, always, never
  { MSG_ZEP_BAD_COLOR, "--color には auto、always、never のどれかを指定します",
    "--color \x82\xc9\x82\xcd auto\x81" "Aalways\x81" "Anever \x82\xcc\x82\xc7\x82\xea\x82\xa9\x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xdc\x82\xb7",
    "--color takes auto, always or never" },
  // the data file is a terminal
  { MSG_ZEP_DATA_IS_TERMINAL, "データファイルが端末です",
    "\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x92[\x96\x96\x82\xc5\x82\xb7",
    "The data file is a terminal" },
  // usage 18: -i: zoom, pan and read the values in the terminal
  { MSG_ZEP_USAGE_INTERACTIVE, "-i            端末で拡大・移動して値を読みます",
    "-i            \x92[\x96\x96\x82\xc5\x8ag\x91\xe5\x81" "E\x88\xda\x93\xae\x82\xb5\x82\xc4\x92l\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7",
    "-i            zooms, pans and reads values in the terminal" },
  // -i without a terminal as standard input and standard output
  { MSG_ZEP_NEEDS_TERMINAL, "-i には標準入力と標準出力が端末でなければなりません",
    "-i \x82\xc9\x82\xcd\x95W\x8f\x80\x93\xfc\x97\xcd\x82\xc6\x95W\x8f\x80\x8fo\x97\xcd\x82\xaa\x92[\x96\x96\x82\xc5\x82\xc8\x82\xaf\x82\xea\x82\xce\x82\xc8\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
    "-i needs a terminal as standard input and standard output" },
  // -i on a system without the interactive view (Windows)
  { MSG_ZEP_NO_INTERACTIVE, "この環境では -i は使えません",
    "\x82\xb1\x82\xcc\x8a\xc2\x8b\xab\x82\xc5\x82\xcd -i \x82\xcd\x8eg\x82\xa6\x82\xdc\x82\xb9\x82\xf1",
    "-i is not available on this system" },
  // status line: "line N" (after N)
  { MSG_ZEP_STATUS_LINE, "行目",
    "\x8ds\x96\xda",
    "" },
  // status line: the SVG picture was written (the name follows)
  { MSG_ZEP_SVG_WRITTEN, "ＳＶＧ画像を書きました",
    "\x82r\x82u\x82" "f\x89\xe6\x91\x9c\x82\xf0\x8f\x91\x82\xab\x82\xdc\x82\xb5\x82\xbd",
    "SVG picture written to" },
  // status line: "line N" (before N)
  { MSG_ZEP_STATUS_LINE_BEFORE, "",
    "",
    "line " },
  // --size takes a size the picture can have: 30x8 to 400x200 in the
  // terminal, 200x150 to 2000x2000 pixels in SVG
  { MSG_ZEP_BAD_SIZE, "--size には端末では 30x8 から 400x200、ＳＶＧでは 200x150 から 2000x2000 までの大きさを指定します",
    "--size \x82\xc9\x82\xcd\x92[\x96\x96\x82\xc5\x82\xcd 30x8 \x82\xa9\x82\xe7 400x200\x81" "A\x82r\x82u\x82" "f\x82\xc5\x82\xcd 200x150 \x82\xa9\x82\xe7 2000x2000 \x82\xdc\x82\xc5\x82\xcc\x91\xe5\x82\xab\x82\xb3\x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xdc\x82\xb7",
    "--size takes 30x8 to 400x200 in the terminal, 200x150 to 2000x2000 for SVG" },
  // after N: ... has three or more fields (without --using): choose two
  // with --using X:Y
  { MSG_ZEP_MANY_FIELDS_AFTER, "行目に欄が三つ以上あります（--using X:Y で二つを選びます）",
    "\x8ds\x96\xda\x82\xc9\x97\x93\x82\xaa\x8eO\x82\xc2\x88\xc8\x8f\xe3\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81i--using X:Y \x82\xc5\x93\xf1\x82\xc2\x82\xf0\x91I\x82\xd1\x82\xdc\x82\xb7\x81j",
    " of the data file has three or more fields: choose two with --using X:Y" },
  // usage 19: --summary writes the summary lines into the SVG picture too
  { MSG_ZEP_USAGE_SUMMARY, "--summary     ＳＶＧ画像にも要約の行を書きます",
    "--summary     \x82r\x82u\x82" "f\x89\xe6\x91\x9c\x82\xc9\x82\xe0\x97v\x96\xf1\x82\xcc\x8ds\x82\xf0\x8f\x91\x82\xab\x82\xdc\x82\xb7",
    "--summary     the summary lines in the SVG picture too" },
  // usage: --separator C: the byte between fields besides blanks (default ,)
  { MSG_ZEP_USAGE_SEPARATOR, "--separator C 欄の区切りの文字（空白のほか。既定は ,）",
    "--separator C \x97\x93\x82\xcc\x8b\xe6\x90\xd8\x82\xe8\x82\xcc\x95\xb6\x8e\x9a\x81i\x8b\xf3\x94\x92\x82\xcc\x82\xd9\x82\xa9\x81" "B\x8a\xf9\x92\xe8\x82\xcd ,\x81j",
    "--separator C the byte between fields besides blanks (, by default)" },
  // usage: --name NAME: the name of a curve in the legend (one per file, in order)
  { MSG_ZEP_USAGE_NAME, "--name NAME   凡例の曲線の名前（ファイルの順に一つずつ）",
    "--name NAME   \x96}\x97\xe1\x82\xcc\x8b\xc8\x90\xfc\x82\xcc\x96\xbc\x91O\x81i\x83t\x83@\x83" "C\x83\x8b\x82\xcc\x8f\x87\x82\xc9\x88\xea\x82\xc2\x82\xb8\x82\xc2\x81j",
    "--name NAME   the curve's name in the legend (one per file, in order)" },
  // --separator takes one byte that is no part of a number or a comment
  { MSG_ZEP_BAD_SEPARATOR, "--separator には数値や注釈に使わない１バイトの文字を指定します",
    "--separator \x82\xc9\x82\xcd\x90\x94\x92l\x82\xe2\x92\x8d\x8e\xdf\x82\xc9\x8eg\x82\xed\x82\xc8\x82\xa2\x82P\x83o\x83" "C\x83g\x82\xcc\x95\xb6\x8e\x9a\x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xdc\x82\xb7",
    "--separator takes one byte that is not part of a number or a comment" },
  // a field --using names is not in the data file's header line
  { MSG_ZEP_UNKNOWN_FIELD, "--using の名前の欄がデータファイルの見出しの行にありません",
    "--using \x82\xcc\x96\xbc\x91O\x82\xcc\x97\x93\x82\xaa\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b\x82\xcc\x8c\xa9\x8fo\x82\xb5\x82\xcc\x8ds\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1",
    "--using names a field that the data file's header line does not have" },
  // more --name than data files
  { MSG_ZEP_TOO_MANY_NAMES, "--name がデータファイルより多くあります",
    "--name \x82\xaa\x83" "f\x81[\x83^\x83t\x83@\x83" "C\x83\x8b\x82\xe6\x82\xe8\x91\xbd\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb7",
    "There are more --name options than data files" },
};
// clang-format on

static_assert(sizeof MESSAGES / sizeof MESSAGES[0] == MESSAGE_COUNT,
              "one row per message id");

static constexpr bool rows_in_id_order() {
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    if (MESSAGES[i].id != i) {
      return false;
    }
  }
  return true;
}
static_assert(rows_in_id_order(), "every row's id equals its index");

// English is printable ASCII, which every encoding of the messages writes
// as it is; but for '\\' and '~', which Shift-JIS shows as a yen sign and
// an overline.
static constexpr bool english_is_plain_ascii() {
  for (const message_row& row : MESSAGES) {
    for (const char* p = row.english; *p != '\0'; ++p) {
      if (*p < ' ' || *p > '}' || *p == '\\') {
        return false;
      }
    }
  }
  return true;
}
static_assert(english_is_plain_ascii(),
              "every English row is printable ASCII without '\\' and '~'");

// JIS X 0208 in Shift-JIS: a lead byte (0x81-0x9F, 0xE0-0xEF) covers two
// rows of 94 cells, an odd row and the even one after it; the trail byte
// gives the cell, 0x40-0x7E and 0x80-0x9E in the odd row (0x7F is
// skipped), 0x9F-0xFC in the even one. EUC-JP writes row and cell as two
// bytes, each plus 0xA0; a half-width katakana byte (0xA1-0xDF) follows
// SS2 (0x8E); ASCII is the same in both.
static constexpr long shift_jis_to_euc_jp(const char* text, char* out,
                                          std::size_t room) {
  std::size_t length = 0;
  auto put = [&](unsigned char byte) {
    if (out != nullptr && length < room) {
      out[length] = static_cast<char>(byte);
    }
    ++length;
  };
  for (const char* p = text; *p != '\0'; ++p) {
    auto lead = static_cast<unsigned char>(*p);
    if (lead < 0x80) {
      put(lead);
    } else if (lead >= 0xA1 && lead <= 0xDF) {
      put(0x8E);
      put(lead);
    } else if ((lead >= 0x81 && lead <= 0x9F) ||
               (lead >= 0xE0 && lead <= 0xEF)) {
      auto trail = static_cast<unsigned char>(p[1]);
      if (trail < 0x40 || trail == 0x7F || trail > 0xFC) {
        return -1;
      }
      int row = 2 * (lead <= 0x9F ? lead - 0x81 : lead - 0xC1) + 1;
      int cell = 0;
      if (trail >= 0x9F) {
        row += 1;
        cell = trail - 0x9F + 1;
      } else {
        cell = trail - 0x40 + (trail > 0x7F ? 0 : 1);
      }
      put(static_cast<unsigned char>(0xA0 + row));
      put(static_cast<unsigned char>(0xA0 + cell));
      ++p;
    } else {
      return -1;  // not JIS X 0208, half-width katakana or ASCII
    }
  }
  put(0);
  // Without out, only the length is wanted.
  return out == nullptr || length <= room ? static_cast<long>(length - 1) : -1;
}

static constexpr std::size_t longest_euc_jp_row() {
  std::size_t longest = 0;
  for (const message_row& row : MESSAGES) {
    long length = shift_jis_to_euc_jp(row.shift_jis, nullptr, 0);
    if (length < 0) {
      return 0;
    }
    std::size_t bytes = static_cast<std::size_t>(length) + 1;
    longest = bytes > longest ? bytes : longest;
  }
  return longest;
}

static constexpr std::size_t EUC_JP_ROW_ROOM = longest_euc_jp_row();
static_assert(EUC_JP_ROW_ROOM > 0,
              "every Shift-JIS row is JIS X 0208, half-width katakana or "
              "ASCII");

namespace {

struct euc_jp_rows {
  char text[MESSAGE_COUNT][EUC_JP_ROW_ROOM];
};

}  // namespace

static constexpr euc_jp_rows make_euc_jp_rows() {
  euc_jp_rows rows{};
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    shift_jis_to_euc_jp(MESSAGES[i].shift_jis, rows.text[i], EUC_JP_ROW_ROOM);
  }
  return rows;
}

static constexpr euc_jp_rows EUC_JP_ROWS = make_euc_jp_rows();

long euc_jp_from_shift_jis(const char* shift_jis, char* out, std::size_t room) {
  return shift_jis_to_euc_jp(shift_jis, out, room);
}

static message_encoding output_encoding = ENCODING_UTF8;
static message_encoding error_encoding = ENCODING_UTF8;
static message_language chosen_language = LANGUAGE_JAPANESE;

void select_message_encoding() {
  output_encoding = console_message_encoding(STANDARD_OUTPUT);
  error_encoding = console_message_encoding(STANDARD_ERROR);
  chosen_language = user_message_language();
}

message_language selected_message_language() {
  return chosen_language;
}

message_encoding selected_message_encoding(int fd) {
  return fd == STANDARD_ERROR ? error_encoding : output_encoding;
}

const char* message_bytes(message_id id, message_encoding encoding) {
  return message_text(id, chosen_language, encoding);
}

const char* message_text(message_id id, message_language language,
                         message_encoding encoding) {
  const message_row& row = MESSAGES[id];
  if (language == LANGUAGE_ENGLISH) {
    return row.english;
  }
  switch (encoding) {
  case ENCODING_UTF8:
    return row.utf8;
  case ENCODING_EUC_JP:
    return EUC_JP_ROWS.text[id];
  case ENCODING_SHIFT_JIS:
    break;
  }
  return row.shift_jis;
}

// The console writer's bytes: to the console itself where standard output
// is one (Windows: write_console_text), else through the C library's
// stream.
static void put_out(const char* bytes, std::size_t length) {
  if (length > 0 &&
      write_console_text(STANDARD_OUTPUT, bytes, length) == NOT_A_CONSOLE) {
    std::fwrite(bytes, 1, length, stdout);
  }
}

void put_message(message_id id) {
  const char* text = message_bytes(id, output_encoding);
  put_out(text, std::strlen(text));
}

// Echoed text longer than this is written as received.
static char echo_buffer[16384];

void put_text(const char* text) {
  text = echo_form(text, output_encoding, echo_buffer, sizeof echo_buffer);
  const char* run = text;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      put_out(run, static_cast<std::size_t>(p - run));
      put_out("\r\n", 2);
      run = p + 1;
    }
  }
  put_out(run, std::strlen(run));
}

void put_number(int number) {
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, "%d", number);
  put_out(digits, static_cast<std::size_t>(length));
}

void put_line_end() {
  put_out("\r\n", 2);
}

void flush_console() {
  std::fflush(stdout);
}

void refuse(message_id id) {
  put_message(id);
  put_line_end();
  end_refused();
}

void refuse_with_text(message_id id, const char* text) {
  put_message(id);
  put_line_end();
  put_out("    ", 4);
  put_text(text);
  put_line_end();
  end_refused();
}

void end_refused() {
  std::fflush(nullptr);
  end_process_now(STATUS_REFUSED);
}
