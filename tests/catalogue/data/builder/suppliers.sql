INSERT INTO `SUPPLIERS` (`SUPID`, `BRAND`) VALUES (12,'Ελληνικά \"quote\"'),(30,'日本 \\\'x'),(31,''),(7,'BOSCH'),(9,'O\'Reilly \\ Söhne');
