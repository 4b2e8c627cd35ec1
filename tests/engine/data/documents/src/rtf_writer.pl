use strict; use warnings; use utf8;
use RTF::Writer;
my $rtf = RTF::Writer->new_to_file($ARGV[0]);
$rtf->prolog('charset' => 'ansi\ansicpg1252', 'title' => "Greetings", 'creatim' => 0, 'revtim' => 0, 'doccomm' => undef);
$rtf->paragraph("КАК ДЕЛА?^Хорошо.;А у тебя как?;");
$rtf->paragraph(\'\b', "Жирный", \'\b0', " и обычный");
$rtf->paragraph("café crème");
$rtf->close;
