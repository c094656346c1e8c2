CREATE TABLE `a` (`x` INT); -- note
INSERT INTO a VALUES (1),(2);
/* c */ SELECT 1;