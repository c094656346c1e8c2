INSERT INTO `LANGUAGES` (`LNGID`, `NAME`) VALUES (1,'de'),(11,'ru'),(4,'en'),(6,'pl');
