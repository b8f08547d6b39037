#pragma once
// Letters of every alphabet as a reader compares them: case folded for a search, and names in
// the order a desktop's file chooser lists them. Built in, not taken from a locale of the
// machine, so that every machine (and every test) gives the same result.

#include <string>

// The letter with its case folded (simple folding, every alphabet): 'A' and 'a' give 'a', 'Л' 'л',
// 'Σ' and 'ς' 'σ', 'İ' 'i'. Any other character is itself.
char32_t letter_fold_case(char32_t c);

// The characters of a text the program holds (code page 1252 with carried characters,
// CodePage1252.h) as Unicode; a letter that is not known is '?'. Null gives "".
std::u32string letters_of(const char* text);

// Whether text begins with prefix (with whole, equals it), their case folded for every alphabet:
// a typed "л" finds "Лазерное шоу.nzq".
bool letters_begin_folded(const char* text, const char* prefix, bool whole);

// Whether text begins with prefix as a reader types one: a letter of the prefix without a mark
// stands for the letters letters_compare_names first takes as it, case and marks left aside, a
// letter written as two as those two ("е" finds "Ёж" and "ёлка", "s" "Škoda", "æ" "Ǣlfred",
// "a" "Æble"); a letter with a mark stands for itself only, case aside ("š" finds "Škoda" but
// not "Skoda", "ё" not "елка", "ø" not "Ocean").
bool letters_begin_as_typed(const char* text, const char* prefix);

// Compares two names as a desktop's file chooser orders them: first by letter, case and marks
// left aside for every alphabet ("Škoda" among the S names, "Œuvre" as "oe" among the O names),
// runs of digits by their value ("show2" before "show10"), spaces and punctuation before digits
// and letters, a dot before the other punctuation (so "show.nzq" comes before "show 2.nzq"); then
// by letter with the marks, then by case, then by byte, so that only equal names compare equal.
// Letters of different alphabets: Latin, Greek, Cyrillic, ..., Japanese. Negative, 0 or positive.
int letters_compare_names(const char* a, const char* b);
// A key of a name for that order: two keys compare (as strings) as their names do, so that a long
// list is sorted by keys made once.
std::u32string letters_name_key(const char* name);
